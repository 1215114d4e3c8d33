/*
 * Builds the file-type registration request for the running program and hands it to
 * tallyscope::RegisterTreeFileType. The request carries the executable path, a 256 × 256 PNG icon,
 * the XDG data and config folders and PATH. The icon comes from the bundled resource, else the
 * window icon, else a drawn one. A CatalogError from registering is turned into text and passed to
 * the caller's callback instead of propagating.
 */
#include "registration/ui/register_file_type.h"

#include <QBuffer>
#include <QFile>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QPainter>
#include <cstdlib>

#include "catalog/error_text.h"
#include "widgets/local_path.h"

namespace tallyscope::ui {
namespace {

// Side length of every icon produced here; also sent as the request's iconSize.
constexpr int kIconSize = 256;

// Last fallback icon, used only when neither the resource nor the window icon yields an image.
QImage DrawnIcon() {
  QImage image(kIconSize, kIconSize, QImage::Format_ARGB32);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setBrush(QColor(0x2e, 0x6d, 0xb4));
  painter.setPen(Qt::NoPen);
  painter.drawRoundedRect(QRectF(16, 16, 224, 224), 32, 32);
  painter.setPen(Qt::white);
  QFont font = painter.font();
  font.setPixelSize(110);
  font.setBold(true);
  painter.setFont(font);
  painter.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("KT"));
  return image;
}

}  // namespace

QByteArray ProgramIconPng() {
  QImage image(QStringLiteral(":/icons/tallyscope.png"));
  if (image.isNull()) image = QGuiApplication::windowIcon().pixmap(kIconSize, kIconSize).toImage();
  if (image.isNull()) image = DrawnIcon();
  // Example: a 512 × 256 image scales to 256 × 128 and is drawn at (0, 64) on a transparent
  // square.
  if (image.size() != QSize(kIconSize, kIconSize)) {
    image = image.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QImage square(kIconSize, kIconSize, QImage::Format_ARGB32);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.drawImage((kIconSize - image.width()) / 2, (kIconSize - image.height()) / 2, image);
    painter.end();
    image = square;
  }
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return png;
}

FileTypeRegistration DesktopRegistrationRequest() {
  FileTypeRegistration request;
  request.executablePath = CurrentExecutablePath();
  const QByteArray png = ProgramIconPng();
  request.iconPng.assign(png.constData(), static_cast<size_t>(png.size()));
  request.iconSize = kIconSize;
  request.dataHome = XdgDataHome();
  request.configHome = XdgConfigHome();
  request.systemDataDirs = XdgDataDirs();
  // An unset PATH leaves searchPath at its default.
  if (const char* path = std::getenv("PATH"); path != nullptr) request.searchPath = path;
  return request;
}

void RegisterTreeFileType(const std::function<void(const QString&)>& showStandardError) {
  try {
    tallyscope::RegisterTreeFileType(DesktopRegistrationRequest());
  } catch (const CatalogError& error) {
    showStandardError(FromLocalPath(error.what()));
  }
}

}  // namespace tallyscope::ui
