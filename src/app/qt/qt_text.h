#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace quill::app::qt {

// From UTF-8 and back, for every text that crosses into Qt.
inline QString qt_text(std::string_view text) { return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())); }
inline std::string utf8(const QString& text) { return text.toUtf8().toStdString(); }

}  // namespace quill::app::qt
