/*
 * Builds the desktop's file-type registration texts and reads an entry's program back out of them.
 * QuoteExecArgument and DesktopExecValue produce an Exec value; ExecValueOf finds it again in an
 * entry's text and ExecProgramOf undoes both escape layers, so a written entry can be compared
 * with an executable. EntryText is shared by the per-user and the installed entry, which differ
 * only in how the program is named and whether TryExec is given.
 */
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
        // A backslash needs both layers: escaped for the quoting it becomes two, and each of those
        // escaped again gives four in the written text.
        quoted += "\\\\\\\\";
        break;
      case '%':
        quoted += "%%";
        break;
      // Control characters get only the string type's escape, with no quoting layer, so
      // ExecProgramOf's first pass alone turns them back.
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
  // For example, /opt/t s/app gives "/opt/t s/app" %f, with the path quoted because of its blank.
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
    // With CRLF line ends the carriage return is dropped, so the group header still compares
    // equal.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (!line.empty() && line.front() == '[') {
      // Any other group header ends the main group, so Exec keys of later groups are never
      // returned.
      inMainGroup = line == "[Desktop Entry]";
      continue;
    }
    if (!inMainGroup || !line.starts_with("Exec")) continue;
    std::string_view rest = line.substr(4);
    size_t i = 0;
    while (i < rest.size() && rest[i] == ' ') ++i;
    // A longer key that merely starts with Exec, such as ExecX=, fails this check and is skipped;
    // blanks are allowed on both sides of '='.
    if (i == rest.size() || rest[i] != '=') continue;
    ++i;
    while (i < rest.size() && rest[i] == ' ') ++i;
    // The rest of the line is returned as written, still escaped and quoted.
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

namespace {

// An empty tryExec leaves the TryExec key out, as DesktopEntryText passes.
std::string EntryText(const std::string& execValue, std::string_view tryExec) {
  std::string text;
  text += "[Desktop Entry]\n";
  text += "Type=Application\n";
  text += "Name=Tallyscope\n";
  text += "Comment=Browse and search catalogs of disks and folders\n";
  text += "Comment[zh_CN]=浏览和查找磁盘与文件夹的目录\n";
  if (!tryExec.empty()) {
    text += "TryExec=";
    text += tryExec;
    text += "\n";
  }
  text += "Exec=" + execValue + "\n";
  text += "Icon=";
  text += kIconName;
  text += "\n";
  text += "MimeType=";
  text += kTreeFileMimeType;
  text += ";\n";
  text += "Categories=Utility;FileTools;\n";
  text += "Keywords=catalog;disk;CD;folder;search;\n";
  text += "Terminal=false\n";
  return text;
}

}  // namespace

std::string DesktopEntryText(std::string_view executablePath) {
  return EntryText(DesktopExecValue(executablePath), {});
}

std::string InstalledDesktopEntryText(std::string_view programName) {
  // A name made only of these characters goes into Exec bare, so tallyscope stays a PATH lookup;
  // an empty name or one with a blank is quoted instead.
  const bool plain = !programName.empty() &&
                     programName.find_first_not_of("abcdefghijklmnopqrstuvwxyz"
                                                   "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._+/-") ==
                         std::string_view::npos;
  const std::string program = plain ? std::string(programName) : QuoteExecArgument(programName);
  // TryExec gets the same program text as Exec.
  return EntryText(program + " %f", program);
}

std::string ExecProgramOf(std::string_view execValue) {
  // The value's own escapes first, then the argument's quoting.
  std::string value;
  for (size_t i = 0; i < execValue.size(); ++i) {
    // A lone backslash at the very end is kept as it is.
    if (execValue[i] != '\\' || i + 1 == execValue.size()) {
      value += execValue[i];
      continue;
    }
    switch (execValue[++i]) {
      case 's': value += ' '; break;
      case 'n': value += '\n'; break;
      case 't': value += '\t'; break;
      case 'r': value += '\r'; break;
      case '\\': value += '\\'; break;
      // An unknown escape keeps its backslash, so the pair is left for the quoting pass below.
      default: value += '\\'; value += execValue[i]; break;
    }
  }
  // An empty or all-blank value yields no program.
  size_t i = value.find_first_not_of(' ');
  if (i == std::string::npos) return {};
  std::string program;
  if (value[i] != '"') {
    // Unquoted, the program ends at the first blank: tallyscope %f gives tallyscope.
    const size_t end = value.find(' ', i);
    program = value.substr(i, end == std::string::npos ? std::string::npos : end - i);
  } else {
    // Quoted, the program runs to the next unescaped quote; without a closing quote it takes the
    // rest of the value.
    for (++i; i < value.size() && value[i] != '"'; ++i) {
      if (value[i] == '\\' && i + 1 < value.size()) ++i;
      program += value[i];
    }
  }
  // "%%" is the field code of a literal percent sign.
  for (size_t at = 0; (at = program.find("%%", at)) != std::string::npos; ++at) program.erase(at, 1);
  return program;
}

}  // namespace tallyscope
