#pragma once

#include <QIcon>
#include <QWidget>

namespace quill::settings::qt {

// The small images of the settings window: the desktop's icon theme where it has them,
// else drawn in the theme's colours.
enum class Symbol { Add, Remove, Application, MissingApplication };

QIcon symbol_icon(Symbol symbol, const QWidget& widget);

}  // namespace quill::settings::qt
