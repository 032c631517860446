#include "ClapEditor.h"

#include <cmath>
#include <tuple>

namespace kivane::clap
{
namespace
{
    /** The largest editor a host may ask for, in physical pixels. */
    constexpr int maxEditorSide = 16384;

    uint32_t toPhysical (int logical, double scale)
    {
        return static_cast<uint32_t> (juce::jmax (1, juce::roundToInt (logical * scale)));
    }

    int toLogical (uint32_t physical, double scale)
    {
        return juce::jmax (1, juce::roundToInt (juce::jmin (physical, static_cast<uint32_t> (maxEditorSide)) / scale));
    }
} // namespace

ClapEditor::ClapEditor (juce::AudioProcessor& processorToEdit, const clap_host& hostToUse) :
    processor (processorToEdit), host (hostToUse)
{
    if (host.get_extension != nullptr)
        hostGui = static_cast<const clap_host_gui*> (host.get_extension (&host, clapExtGui));

    // One editor per processor: it becomes the processor's active editor, owned here.
    if (processor.getActiveEditor() == nullptr)
        editor.reset (processor.createEditorIfNeeded());

    if (editor != nullptr)
        editor->addComponentListener (this);
}

ClapEditor::~ClapEditor()
{
    if (editor != nullptr)
    {
        editor->removeComponentListener (this);
        editor->setVisible (false);

        // The processor lets go of its active editor before the editor goes, as JUCE's own
        // wrappers do. The editor leaves the desktop as it is deleted, not before: as it goes it
        // may still need its window (to let go of a mouse button held in it).
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }
}

bool ClapEditor::setParent (unsigned long x11Window)
{
    if (editor == nullptr || x11Window == 0)
        return false;

    editor->setOpaque (true);
    editor->addToDesktop (0, reinterpret_cast<void*> (static_cast<uintptr_t> (x11Window)));
    return editor->getPeer() != nullptr;
}

double ClapEditor::scale() const
{
    if (auto* peer = editor != nullptr ? editor->getPeer() : nullptr)
        return juce::jmax (0.25, peer->getPlatformScaleFactor());

    if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        return juce::jmax (0.25, display->scale);

    return 1.0;
}

bool ClapEditor::getSize (uint32_t& width, uint32_t& height) const
{
    if (editor == nullptr)
        return false;

    const auto s = scale();
    width = toPhysical (editor->getWidth(), s);
    height = toPhysical (editor->getHeight(), s);
    return true;
}

bool ClapEditor::canResize() const { return editor != nullptr && editor->isResizable(); }

bool ClapEditor::getResizeHints (clap_gui_resize_hints& hints) const
{
    if (!canResize())
        return false;

    hints = {};
    hints.can_resize_horizontally = true;
    hints.can_resize_vertically = true;

    if (auto* constrainer = editor->getConstrainer();
        constrainer != nullptr && constrainer->getFixedAspectRatio() > 0.0)
    {
        hints.preserve_aspect_ratio = true;
        hints.aspect_ratio_width =
            static_cast<uint32_t> (juce::roundToInt (constrainer->getFixedAspectRatio() * 1000.0));
        hints.aspect_ratio_height = 1000;
    }

    return true;
}

juce::Rectangle<int> ClapEditor::constrained (const juce::ComponentBoundsConstrainer& rules, juce::Rectangle<int> asked)
{
    const auto minWidth = rules.getMinimumWidth(), maxWidth = juce::jmax (minWidth, rules.getMaximumWidth());
    const auto minHeight = rules.getMinimumHeight(), maxHeight = juce::jmax (minHeight, rules.getMaximumHeight());
    const auto ratio = rules.getFixedAspectRatio();

    if (ratio <= 0.0)
        return { juce::jlimit (minWidth, maxWidth, asked.getWidth()),
                 juce::jlimit (minHeight, maxHeight, asked.getHeight()) };

    // The shorter side leads and the longer one is its rounded multiple, so a size answered once
    // is answered again with itself. (JUCE's own bounds check picks the side to correct from the
    // editor's current shape, which makes the answer depend on the size the editor has.)
    const auto landscape = ratio >= 1.0;
    const auto factor = landscape ? ratio : 1.0 / ratio;
    const auto longFor = [factor] (int shortSide) { return juce::roundToInt (shortSide * factor); };

    const auto askedShort = landscape ? asked.getHeight() : asked.getWidth();
    const auto askedLong = landscape ? asked.getWidth() : asked.getHeight();
    const auto minShort = landscape ? minHeight : minWidth, maxShort = landscape ? maxHeight : maxWidth;
    const auto minLong = landscape ? minWidth : minHeight, maxLong = landscape ? maxWidth : maxHeight;

    // The smallest short side whose long side reaches the asked one: asked wider (or taller) by
    // a pixel, the editor grows.
    auto shortForLong = juce::jmax (1, static_cast<int> (std::ceil ((askedLong - 0.5) / factor)));

    while (shortForLong > 1 && longFor (shortForLong - 1) >= askedLong)
        --shortForLong;

    while (longFor (shortForLong) < askedLong)
        ++shortForLong;

    auto shortSide = juce::jlimit (minShort, maxShort, juce::jmax (askedShort, shortForLong));

    while (longFor (shortSide) > maxLong && shortSide > minShort)
        --shortSide;

    while (longFor (shortSide) < minLong && shortSide < maxShort)
        ++shortSide;

    const auto longSide = longFor (shortSide);
    return landscape ? juce::Rectangle<int> (longSide, shortSide) : juce::Rectangle<int> (shortSide, longSide);
}

std::pair<uint32_t, uint32_t> ClapEditor::sizeFor (const juce::ComponentBoundsConstrainer& rules, uint32_t width,
                                                   uint32_t height, double scale)
{
    const auto bounds = constrained (rules, { toLogical (width, scale), toLogical (height, scale) });
    return { toPhysical (bounds.getWidth(), scale), toPhysical (bounds.getHeight(), scale) };
}

bool ClapEditor::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (!canResize())
        return false;

    if (auto* rules = editor->getConstrainer())
        std::tie (width, height) = sizeFor (*rules, width, height, scale());

    return true;
}

bool ClapEditor::setSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;

    // The editor's own size (one it asked the host for, from its corner or a panel) holds as it is.
    if (uint32_t currentWidth = 0, currentHeight = 0;
        getSize (currentWidth, currentHeight) && currentWidth == width && currentHeight == height)
        return true;

    const auto s = scale();
    auto bounds = editor->getLocalBounds();

    if (canResize())
    {
        bounds = { toLogical (width, s), toLogical (height, s) };

        if (auto* rules = editor->getConstrainer())
            bounds = constrained (*rules, bounds);
    }

    {
        const juce::ScopedValueSetter<bool> fromHost (resizingForHost, true);
        editor->setSize (bounds.getWidth(), bounds.getHeight());
    }

    // A size off the editor's shape or limits is not taken as it is: the host hears that its size
    // did not hold, and reads the one the editor took.
    uint32_t takenWidth = 0, takenHeight = 0;
    return getSize (takenWidth, takenHeight) && takenWidth == width && takenHeight == height;
}

bool ClapEditor::show()
{
    if (editor == nullptr)
        return false;

    editor->setVisible (true);
    return true;
}

bool ClapEditor::hide()
{
    if (editor == nullptr)
        return false;

    editor->setVisible (false);
    return true;
}

void ClapEditor::componentMovedOrResized (juce::Component&, bool, bool wasResized)
{
    // The editor changed its own size (its corner resizer, a panel opening): ask the host to
    // follow. A size the host set itself needs no request.
    if (!wasResized || resizingForHost || hostGui == nullptr || hostGui->request_resize == nullptr)
        return;

    uint32_t width = 0, height = 0;

    if (getSize (width, height))
        hostGui->request_resize (&host, width, height);
}
} // namespace kivane::clap
