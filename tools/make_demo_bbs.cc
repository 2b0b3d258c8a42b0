// Writes a demo BBS of our own composition: a home directory with
// MAKEWILD.DAT and BADKEYS.LST, and a file database of believable 1990s
// shareware records that exercise what the key renewal does with numbers,
// reject words, punctuation, repeats, long words, records not in use,
// uploader names and old keys.
//
// Usage: make_demo_bbs ROOT [RECORDS [SEED]]
// ROOT stands for DOS drive C:. The home is C:\WC\ (ROOT/WC) and the file
// database C:\WC\FILEDB\ALLFILES.DAT. The same seed gives the same bytes.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "bbs/bbs_config.h"
#include "bbs/record.h"

namespace {

// A small generator of our own, so that the bytes do not depend on the
// standard library's distributions.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  std::size_t Below(std::size_t n) { return static_cast<std::size_t>(Next() % n); }
  bool Percent(int p) { return Below(100) < static_cast<std::size_t>(p); }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(items.size())];
  }

 private:
  std::uint64_t state_;
};

const std::vector<std::string> kStems = {
    "ZAPDISK", "QWKMAIL",  "STARFGT",  "MEGACALC", "TYPEFAST", "HEXEDIT",  "BBSLIST", "DOORKIT",
    "FONTPAK", "MODEMTST", "ANSIDRAW", "TERMNL",   "CHESSMAS", "BLASTER",  "DISKCAT", "VIRSCAN",
    "PAYROLL", "GIFVIEW",  "MIDIPLAY", "SPELLCHK", "TAXPREP",  "LOTTOPIK", "RECIPES", "ASTRO",
    "BIBLE",   "CROSSWD",  "SOLITAIR", "MENUMKR",  "BACKUP",   "UNDELETE", "CACHE",   "MOUSEDRV"};
const std::vector<std::string> kExtensions = {".ZIP", ".ZIP", ".ZIP", ".ARJ", ".LZH", ".EXE"};

const std::vector<std::string> kDescriptions = {
    "The best game for 486 machines, with VGA and Sound Blaster support!",
    "Hello, world - (rev. 2.1) a first programming tutorial for Pascal",
    "Disk cataloguer: keeps track of all your floppies & their files.",
    "QWK offline mail reader for DOS; fast, small and easy to use.",
    "Star Fighter 3D - space combat shoot-em-up, 256 colors, shareware",
    "Spreadsheet with graphs, macros and Lotus-style menus. v4.02",
    "Typing tutor for kids and adults - learn to type fast & accurately",
    "Hex editor/disk editor with search, undo and a 1ST class viewer.",
    "List of BBS numbers in the 415 area code, updated monthly [Jan 94]",
    "Door kit for writing BBS doors in C: FOSSIL, ANSI, RIP support",
    "A collection of 45 TrueType fonts for Windows 3.1 (shareware)",
    "Modem tester - checks your modem, UART and serial port. 14400 OK",
    "ANSI drawing program: make screens for your BBS with ease!!",
    "Terminal program with Zmodem, Ymodem, Kermit, scripting. 0DAY",
    "Chess master - plays a strong game; 007 levels; teaches openings",
    "Programming tools: a PROGRAMMING editor for PROGRAMMINGS projects",
    "Virus scanner for 386/486 PCs - detects 1200 viruses - new version",
    "Payroll for small business, prints W-2 and 1099 forms. 1E5 records",
    "GIF viewer - views GIF, PCX, BMP and TGA files in SVGA modes; fast",
    "MIDI player for Sound Blaster and Gravis cards, plays .MID files",
    "Spell checker with a 100000 word dictionary, thesaurus included",
    "Tax preparation for 1993 returns: Form 1040, schedules A, B, C.",
    "Lottery number picker - picks numbers, tracks wins, 100% random?",
    "Recipe database: 500 recipes, search by ingredient, print cards",
    "Astronomy: star charts, planet positions, moon phases and more",
    "- New version of the popular crossword puzzle maker & solver",
    "Solitaire: Klondike, Canfield, Golf, Pyramid - mouse support",
    "Menu maker for DOS - build menus for your hard disk in minutes",
    "Backup utility: backs up to floppies, compresses, verifies data",
    "Undelete files on FAT disks; works on floppies and hard drives",
    "Disk cache for XMS/EMS memory; speeds up your hard disk a LOT",
    "Mouse driver, Microsoft compatible, only 6K of memory used!",
    "the THE The game game GAME of the year - try it, you'll like it",
    "x's a/b c:d e;f {g} [h] (i) j*k #l ^m `n' o!p q?r s&t u-v w.x",
    "SUPERCALIFRAGILISTIC word puzzles with COMMUNICATIONS themes",
    "Utility to convert text files between DOS, Unix and Mac formats.",
    "A",
    "",
    "   ",
    "Disk 1 of 2",
    "CAN'T stop playing this one; can't, cant, CANT - addictive",
    "Kids' math drills: add, subtract, multiply, divide; 1-12 tables",
    "Screen saver with flying toasters-like objects, 20 modules, VESA",
    "Font editor for EGA/VGA text mode fonts; load them at boot time",
    "Pascal PROGRAMMING library: windows, menus, mouse, 3D buttons.12",
    "1234567890123456789012345678901234567890123456789012345678901234567890",
};

const std::vector<std::string> kUploaders = {
    "JOHN SMITH", "ANNA MARIA LEE",     "anna lee",    "SYSOP",        "",
    "",           "BOB O'NEIL",         "KAREN JONES", "dave  miller", "THE WIZARD",
    "MIKE",       "LINDA VAN DER BERG", "PETE",        "LORI ANN MACK"};

const std::vector<std::string> kOldKeys = {
    "GAME", "UTILITY", "DOS",   "SHAREWARE", "BBS",        "GRAPHICS",  "MODEM",    "EDITOR",
    "DISK", "VGA",     "SOUND", "WINDOWS",   "PROGRAMMIN", "EDUCATION", "BUSINESS", "FONTS"};

void PutText(tamrix::FileRecord& record, int position, const std::string& text) {
  record.bytes[position - 1] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    record.bytes[position + i] = static_cast<std::uint8_t>(text[i]);
  }
}

tamrix::FileRecord MakeRecord(Random& random, std::uint64_t number) {
  tamrix::FileRecord record{};
  // Bytes the key renewal never looks at: sizes, dates, counters.
  for (auto& byte : record.bytes) byte = static_cast<std::uint8_t>(random.Next());
  int status = random.Percent(90) ? 0 : (random.Percent(50) ? 1 : 0x80);
  record.bytes[tamrix::kStatusPosition - 1] = static_cast<std::uint8_t>(status);

  std::string stem = random.Pick(kStems);
  std::string name = stem.substr(0, 6) + std::to_string(number % 100) + random.Pick(kExtensions);
  PutText(record, tamrix::kFileNamePosition, name);
  PutText(record, tamrix::kUploaderPosition, random.Pick(kUploaders));
  PutText(record, tamrix::kDescriptionPosition, random.Pick(kDescriptions));

  int old_keys = static_cast<int>(random.Below(7));
  for (int slot = 1; slot <= tamrix::kKeyCount; ++slot) {
    if (slot <= old_keys) {
      tamrix::EncodeKeySlotAt(random.Pick(kOldKeys),
                              tamrix::SlotsIn(record) + (slot - 1) * tamrix::kKeySlotBytes);
    } else {
      record.bytes[tamrix::KeySlotPosition(slot) - 1] = 0;
    }
  }
  return record;
}

std::string MakeConfig() {
  std::string config(1100, '\0');
  auto put = [&](int position, const std::string& text) {
    config[position - 1] = static_cast<char>(text.size());
    config.replace(position, text.size(), text);
  };
  put(tamrix::kBbsVersionPosition, "3.90");
  put(tamrix::kSysopFirstNamePosition, "Dana");
  put(tamrix::kSysopLastNamePosition, "Whitfield");
  put(tamrix::kRunningSincePosition, "March 1991");
  put(tamrix::kBbsNamePosition, "The Night Owl BBS");
  put(tamrix::kFileDbDirPosition, "C:\\WC\\FILEDB\\");
  put(tamrix::kField1020Position, "2 nodes");
  return config;
}

const char kRejectList[] =
    "*** Words that never become search keys ***\r\n"
    "THE\r\nand\r\nFOR\r\nWITH\r\nOF\r\nTO\r\nA\r\nAN\r\nIN\r\nON\r\nIS\r\nIT\r\n"
    "YOUR\r\nYOU\r\nALL\r\nFROM\r\nTHIS\r\nThat\r\nBY\r\nOR\r\nNEW\r\nVERSION\r\n"
    "FILE\r\nFILES\r\nDOS\r\nSHAREWARE\r\nSUPPORT\r\nMORE\r\nEASY\r\nUSE\r\n"
    "can't\r\nwin?\r\nTRY\r\nPROGRAMMIN\r\n";

void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) {
    std::cerr << "make_demo_bbs: cannot write " << path << "\n";
    std::exit(1);
  }
}

}  // namespace

constexpr const char* kUsage =
    "Usage: make_demo_bbs ROOT [RECORDS [SEED]]\n"
    "Writes a demo BBS of RECORDS records (3000) made from SEED (1994) under ROOT,\n"
    "which stands for DOS drive C:: the home C:\\WC\\ and the file database\n"
    "C:\\WC\\FILEDB\\ALLFILES.DAT. The same seed gives the same bytes. A ROOT that\n"
    "begins with '-' is named as ./-ROOT.\n";

int main(int argc, char** argv) {
  // An option is never taken for a directory to make.
  const std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 1 && (args[0] == "--help" || args[0] == "-h")) {
    std::cout << kUsage;
    return 0;
  }
  if (args.empty() || args.size() > 3 ||
      std::any_of(args.begin(), args.end(),
                  [](const std::string& a) { return a.starts_with('-'); })) {
    std::cerr << kUsage;
    return 64;
  }
  std::filesystem::path root = argv[1];
  std::uint64_t records = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 3000;
  std::uint64_t seed = argc > 3 ? std::strtoull(argv[3], nullptr, 10) : 1994;

  std::filesystem::path home = root / "WC";
  std::filesystem::create_directories(home / "FILEDB");
  WriteFile(home / "MAKEWILD.DAT", MakeConfig());
  WriteFile(home / "BADKEYS.LST", kRejectList);

  Random random(seed);
  std::ofstream out(home / "FILEDB" / "ALLFILES.DAT", std::ios::binary | std::ios::trunc);
  for (std::uint64_t n = 1; n <= records; ++n) {
    tamrix::FileRecord record = MakeRecord(random, n);
    out.write(reinterpret_cast<const char*>(record.bytes.data()), tamrix::kRecordSize);
  }
  out.close();
  if (!out) {
    std::cerr << "make_demo_bbs: cannot write the file database\n";
    return 1;
  }
  return 0;
}
