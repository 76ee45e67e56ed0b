#pragma once

#include <cstdint>

class QColor;
class QString;
class QToolButton;
class QWidget;

// The settings sheet's own look, shared by the files that build its parts.
namespace corvane::settings_sheet {

constexpr std::uint32_t kAccent = 0xFF48ACC0;
constexpr std::uint32_t kAmber = 0xFFFFC107;
constexpr std::uint32_t kOrange = 0xFFFF9800;
constexpr std::uint32_t kPurple = 0xFF7A5DA8;
constexpr std::uint32_t kGreen = 0xFF66BB6A;

QToolButton* iconButton(const QString& icon, int size, const QColor& colour, const QString& tooltip,
                        const QString& objectName, QWidget* parent);
// A tinted square behind an icon: how every row and section header leads.
QWidget* tintedIcon(const QString& icon, std::uint32_t accent, int box, QWidget* parent);
QWidget* divider(QWidget* parent);

}  // namespace corvane::settings_sheet
