#include "platform/windows/text.h"

#include <cstdint>

#include "terminal/cp437.h"
#include "terminal/utf8.h"

namespace tamrix {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

void AppendUtf16(char32_t code_point, std::wstring& out) {
  if (code_point < 0x10000) {
    out += static_cast<wchar_t>(code_point);
  } else {
    // U+1F600 leaves 0xF600: the top ten bits, 0x3D, give 0xD83D and the low ten, 0x200, give
    // 0xDE00.
    code_point -= 0x10000;
    out += static_cast<wchar_t>(0xD800 + (code_point >> 10));
    out += static_cast<wchar_t>(0xDC00 + (code_point & 0x3FF));
  }
}

void AppendUtf8(char32_t code_point, std::string& out) {
  char bytes[4];
  out.append(bytes, static_cast<std::size_t>(EncodeUtf8(code_point, bytes)));
}

bool IsHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

}  // namespace

std::wstring Cp437ToWide(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  // Plain char may be signed; without the cast, bytes from 0x80 up would turn negative.
  for (char c : bytes) AppendUtf16(Cp437NameCharacter(static_cast<std::uint8_t>(c)), out);
  return out;
}

std::string WideToCp437(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(text[i]);
    if (unit < 128) {
      out += static_cast<char>(unit);
    } else if (int code = Cp437NameByte(unit); code >= 128) {
      out += static_cast<char>(code);
    } else {
      out += '?';
      // The low half is skipped too, so a pair yields one '?' rather than two.
      if (IsHighSurrogate(unit) && i + 1 < text.size() &&
          IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
        ++i;
      }
    }
  }
  return out;
}

std::wstring Utf8ToWide(std::string_view text) {
  std::wstring out;
  out.reserve(text.size());
  while (!text.empty()) {
    const Utf8Char c = DecodeUtf8(text);
    if (c.status == Utf8Char::Status::kValid) {
      AppendUtf16(c.code_point, out);
    } else {
      out += static_cast<wchar_t>(kReplacement);
    }
    // Malformed input must also report a length of at least 1, or the loop would never end.
    text.remove_prefix(static_cast<std::size_t>(c.length));
  }
  return out;
}

std::string WideToUtf8(std::wstring_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto unit = static_cast<char32_t>(text[i]);
    if (IsHighSurrogate(unit) && i + 1 < text.size() &&
        IsLowSurrogate(static_cast<char32_t>(text[i + 1]))) {
      const auto low = static_cast<char32_t>(text[++i]);
      // 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
      AppendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
    } else if (IsHighSurrogate(unit) || IsLowSurrogate(unit)) {
      AppendUtf8(kReplacement, out);
    } else {
      AppendUtf8(unit, out);
    }
  }
  return out;
}

}  // namespace tamrix
