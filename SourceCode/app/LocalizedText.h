#pragma once

// The interface texts for the windows and menus.

#include "Localizable.h"

#include <QString>

namespace tarnolux {

// The text for key, as the widgets take it.
inline QString localizedText(const std::string& key) {
    return QString::fromStdString(localizedString(key));
}

} // namespace tarnolux
