#pragma once

#include "SettingsPage.h"

namespace kivane::settings
{
/** What Kivane keeps on this computer and what it sends: texts only, no controls. */
class PrivacyPage : public Page
{
public:
    PrivacyPage();

    void rebuild() override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PrivacyPage)
};
} // namespace kivane::settings
