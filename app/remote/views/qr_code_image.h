#pragma once

#include <optional>
#include <string>
#include <vector>

#include <QImage>

namespace corvane {

// The QR code of a text as an image of one pixel per module, black on white, without a
// quiet zone; a null image when the text does not fit in a QR code.
QImage qrCodeModules(const std::string& text);
// The same code scaled by whole pixels per module to at most `width` pixels, centred on a
// white square of `width` plus `margin` on every side.
QImage qrCodeImage(const std::string& text, int width, int margin);
// Every QR code found in an image, in the order the reader gives them; a code without
// content is given as none.
std::vector<std::optional<std::string>> scanQrCodes(const QImage& image);

}  // namespace corvane
