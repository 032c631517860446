#include "ClapEditor.h"

#include <cmath>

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
        editor->removeFromDesktop();

        // The processor lets go of its active editor before the editor goes, as JUCE's own
        // wrappers do.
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

juce::Rectangle<int> ClapEditor::constrained (juce::Rectangle<int> bounds) const
{
    if (auto* constrainer = editor->getConstrainer())
    {
        const auto limits = juce::Rectangle<int> (0, 0, maxEditorSide, maxEditorSide);
        constrainer->checkBounds (bounds, editor->getLocalBounds(), limits, false, false, true, true);
    }

    return bounds;
}

bool ClapEditor::adjustSize (uint32_t& width, uint32_t& height) const
{
    if (!canResize())
        return false;

    const auto s = scale();
    const auto bounds = constrained ({ toLogical (width, s), toLogical (height, s) });
    width = toPhysical (bounds.getWidth(), s);
    height = toPhysical (bounds.getHeight(), s);
    return true;
}

bool ClapEditor::setSize (uint32_t width, uint32_t height)
{
    if (editor == nullptr)
        return false;

    const auto s = scale();
    const auto bounds =
        canResize() ? constrained ({ toLogical (width, s), toLogical (height, s) }) : editor->getLocalBounds();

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
