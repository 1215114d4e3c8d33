#include "registration/desktop_entry.h"

namespace tallyscope {

std::string QuoteExecArgument(std::string_view argument) {
  std::string quoted = "\"";
  for (char c : argument) {
    switch (c) {
      case '"':
      case '`':
      case '$':
        // \<c> for the quoting; its backslash escaped for the string type.
        quoted += "\\\\";
        quoted += c;
        break;
      case '\\':
        quoted += "\\\\\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      case '\n':
        quoted += "\\n";
        break;
      case '\t':
        quoted += "\\t";
        break;
      case '\r':
        quoted += "\\r";
        break;
      default:
        quoted += c;
        break;
    }
  }
  quoted += '"';
  return quoted;
}

std::string DesktopExecValue(std::string_view executablePath) {
  return QuoteExecArgument(executablePath) + " %f";
}

std::string ExecValueOf(std::string_view text) {
  bool inMainGroup = false;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(pos, end - pos);
    pos = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup || !line.starts_with("Exec")) continue;
    std::string_view rest = line.substr(4);
    size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    if (i == rest.size() || rest[i] != '=') continue;
    ++i;
    while (i < rest.size() && rest[i] == ' ') ++i;
    return std::string(rest.substr(i));
  }
  return {};
}

std::string MimePackageText() {
  std::string text;
  text += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n";
  text += "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
  text += "  <mime-type type=\"";
  text += kTreeFileMimeType;
  text += "\">\n";
  text += "    <comment>KestrelFile</comment>\n";
  // Tree files are text; said so, the desktop's content sniffing keeps them
  // ours instead of handing them to another text type whose glob also fits.
  text += "    <sub-class-of type=\"text/plain\"/>\n";
  text += "    <icon name=\"";
  text += kIconName;
  text += "\"/>\n";
  // Weight above the default 50 so that an upper-case name is ours, not
  // Kotlin's case-insensitive "*.kt".
  text += "    <glob pattern=\"*.KT\" case-sensitive=\"true\" weight=\"60\"/>\n";
  text += "  </mime-type>\n";
  text += "</mime-info>\n";
  return text;
}

std::string DesktopEntryText(std::string_view executablePath) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Tallyscope\n";
  text += "Comment=Browse and search catalogs of disks and folders\n";
  text += "Exec=" + DesktopExecValue(executablePath) + "\n";
  text += "Icon=";
  text += kIconName;
  text += "\n";
  text += "MimeType=";
  text += kTreeFileMimeType;
  text += ";\n";
  text += "Categories=Utility;FileTools;\n";
  text += "Terminal=false\n";
  return text;
}

}  // namespace tallyscope
