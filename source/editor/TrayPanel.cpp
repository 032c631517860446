#include "editor/TrayPanel.h"

#include "engine/KivaneProcessor.h"
#include "ui/Theme.h"

namespace kivane
{
TrayPanel::TrayPanel (KivaneProcessor& p) : processor (p), compact (p.trayCompact) {}

TrayPanel::~TrayPanel() = default;

void TrayPanel::paint (juce::Graphics& g) { g.fillAll (theme::surface); }
} // namespace kivane
