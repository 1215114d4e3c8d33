// Writes what an installation puts under share/ for the desktop: the desktop
// entry and the MIME package, from the same texts the per-user registration
// writes, and the program icon at each size given.
//
//   tallyscope-desktop-files OUTDIR ICON.png SIZE...
//
// OUTDIR receives tallyscope.desktop, tallyscope.xml and icons/<n>x<n>.png.
#include <QImage>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "registration/desktop_entry.h"

namespace {

bool WriteText(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (!out) std::fprintf(stderr, "tallyscope-desktop-files: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fputs("Usage: tallyscope-desktop-files OUTDIR ICON.png SIZE...\n", stderr);
    return 2;
  }
  const std::filesystem::path out = argv[1];
  std::filesystem::create_directories(out / "icons");
  if (!WriteText(out / "tallyscope.desktop", tallyscope::InstalledDesktopEntryText("tallyscope")) ||
      !WriteText(out / "tallyscope.xml", tallyscope::MimePackageText())) {
    return 1;
  }

  const QImage source(QString::fromLocal8Bit(argv[2]));
  if (source.isNull()) {
    std::fprintf(stderr, "tallyscope-desktop-files: cannot read %s\n", argv[2]);
    return 1;
  }
  for (int k = 3; k < argc; ++k) {
    const int size = std::atoi(argv[k]);
    if (size <= 0) {
      std::fprintf(stderr, "tallyscope-desktop-files: bad size '%s'\n", argv[k]);
      return 2;
    }
    // Square, transparent around a source that is not square.
    QImage scaled = source.convertToFormat(QImage::Format_ARGB32)
                        .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(Qt::transparent);
    for (int y = 0; y < scaled.height(); ++y) {
      for (int x = 0; x < scaled.width(); ++x) {
        icon.setPixel(x + (size - scaled.width()) / 2, y + (size - scaled.height()) / 2,
                      scaled.pixel(x, y));
      }
    }
    const std::string name = std::to_string(size) + "x" + std::to_string(size) + ".png";
    const QString path = QString::fromStdString((out / "icons" / name).string());
    if (!icon.save(path, "PNG")) {
      std::fprintf(stderr, "tallyscope-desktop-files: cannot write %s\n", path.toLocal8Bit().constData());
      return 1;
    }
  }
  return 0;
}
