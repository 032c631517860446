#pragma once

#include "editor/KivaneEditor.h"
#include "editor/TrayPanel.h"
#include "engine/KivaneProcessor.h"
#include "engine/StateTestSupport.h"
#include "support/GuiHarness.h"

#include <gtest/gtest.h>

#include <memory>

namespace kivane::testing
{
/** An editor made the way a host makes one (createEditorIfNeeded), and deleted the way a host
    deletes one. */
class OpenEditor
{
public:
    explicit OpenEditor (KivaneProcessor& p) :
        processor (p),
        editor (dynamic_cast<KivaneEditor*> (p.createEditorIfNeeded()))
    {
    }

    ~OpenEditor() { close(); }

    void close()
    {
        if (editor != nullptr)
        {
            processor.editorBeingDeleted (editor.get());
            editor.reset();
        }
    }

    KivaneEditor& operator*() const { return *editor; }
    KivaneEditor* operator->() const { return editor.get(); }
    KivaneEditor::Content& content() const { return *editor->content; }

    KivaneProcessor& processor;
    std::unique_ptr<KivaneEditor> editor;
};

/** The content's scale and horizontal offset, as its transform places it in the window. */
struct Placement
{
    float scale, offsetX, offsetY;
};

inline Placement placementOf (const juce::Component& content)
{
    const auto t = content.getTransform();
    return { t.mat00, t.mat02, t.mat12 };
}
} // namespace kivane::testing
