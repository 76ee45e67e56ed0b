/*
 * Turns a text into a QR picture for the screen and reads QR codes back out of a picture.
 * qrCodeModules encodes at one pixel per module, and qrCodeImage enlarges that on a white square;
 * both pass a failed encoding on as a null image. scanQrCodes works the other way, on any image,
 * and shares no state with them.
 */
#include "app/remote/views/qr_code_image.h"

#include <QPainter>
#include <memory>

#include <qrencode.h>

// Has to stand before the ZXing include: it makes Result::text() return UTF-8 in a std::string,
// which scanQrCodes relies on.
#define ZX_USE_UTF8 1
#include <ZXing/ReadBarcode.h>

namespace corvane {

QImage qrCodeModules(const std::string& text) {
  // Medium error correction: the code is read off a screen, often at an angle.
  std::unique_ptr<QRcode, void (*)(QRcode*)> code(QRcode_encodeString8bit(text.c_str(), 0, QR_ECLEVEL_M),
                                                  &QRcode_free);
  if (!code || code->width <= 0) return {};
  const int width = code->width;
  QImage image(width, width, QImage::Format_Grayscale8);
  for (int y = 0; y < width; ++y) {
    uchar* line = image.scanLine(y);
    // Only the lowest bit of a module byte says dark or light; the other bits carry encoder
    // bookkeeping, so they are masked off.
    for (int x = 0; x < width; ++x) line[x] = (code->data[y * width + x] & 1) ? 0 : 255;
  }
  return image;
}

QImage qrCodeImage(const std::string& text, int width, int margin) {
  QImage modules = qrCodeModules(text);
  if (modules.isNull() || width <= 0) return {};
  // Whole pixels keep the modules equally wide. With width 220, margin 12 and 33 modules: scale 6,
  // drawn 198, side 244, offset 23. A code of more modules than width gets scale 1, and the square
  // grows to hold it.
  const int scale = std::max(1, width / modules.width());
  const int drawn = modules.width() * scale;
  const int side = std::max(width, drawn) + 2 * margin;
  QImage image(side, side, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  const int offset = (side - drawn) / 2;
  painter.drawImage(QRect(offset, offset, drawn, drawn), modules);
  return image;
}

std::vector<std::optional<std::string>> scanQrCodes(const QImage& image) {
  std::vector<std::optional<std::string>> codes;
  if (image.isNull()) return codes;
  QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
  // The view borrows the pixels of grey, which must outlive the read. The row stride is passed
  // because QImage pads its rows to four bytes.
  ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                        static_cast<int>(grey.bytesPerLine()));
  ZXing::DecodeHints hints;
  hints.setFormats(ZXing::BarcodeFormat::QRCode);
  hints.setTryHarder(true);
  for (const ZXing::Result& result : ZXing::ReadBarcodes(view, hints)) {
    if (!result.isValid()) continue;
    std::string text = result.text();
    if (text.empty()) {
      codes.emplace_back(std::nullopt);
    } else {
      codes.emplace_back(std::move(text));
    }
  }
  return codes;
}

}  // namespace corvane
