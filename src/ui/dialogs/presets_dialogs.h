#pragma once
// The two presets dialogs of the Setup menu. Both run modal to the main
// window on the window thread and change the settings only on OK.

#include <QWidget>
#include <cstdint>
#include <functional>

#include "settings/settings.h"

namespace korvane::ui {

// Applies the Autoset rule to the main window with this scan mask (the
// enabled state is the one the dialog's menu item had: on).
using AutosetRule = std::function<void(std::uint8_t signScan)>;

// "Sign scan parameters...": the five scan groups. While it is open every
// click re-applies the rule with the boxes as they stand; after it closes,
// in any way, the rule is applied with the stored mask.
void ShowSignScanDialog(QWidget* owner, Settings& settings, const AutosetRule& applyAutosetRule);

// "SPM parameters...": login repetitions, delay between logins, master rate.
void ShowSpmDialog(QWidget* owner, Settings& settings);

}  // namespace korvane::ui
