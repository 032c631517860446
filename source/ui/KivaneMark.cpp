#include "ui/KivaneMark.h"

#include <BinaryData.h>

namespace kivane
{
namespace
{
/** Lines shorter than this, in the units of the mark's 24-unit view box, are artefacts: the arcs'
    own segments are about ten times longer. */
constexpr float stubTolerance = 0.05f;

void removeStubs (juce::Drawable& drawable)
{
    if (auto* shape = dynamic_cast<juce::DrawablePath*> (&drawable))
        shape->setPath (withoutStubs (shape->getPath(), stubTolerance));

    for (auto* child : drawable.getChildren())
        if (auto* childDrawable = dynamic_cast<juce::Drawable*> (child))
            removeStubs (*childDrawable);
}
} // namespace

juce::Path withoutStubs (const juce::Path& path, float tolerance)
{
    juce::Path result;
    juce::Point<float> last;
    auto segments = 0;

    for (juce::Path::Iterator it (path); it.next();)
    {
        switch (it.elementType)
        {
        case juce::Path::Iterator::startNewSubPath:
            result.startNewSubPath (it.x1, it.y1);
            last = { it.x1, it.y1 };
            segments = 0;
            break;
        case juce::Path::Iterator::lineTo:
            // A line too short to see still turns the stroke's end cap its way: leave it out, unless
            // the sub-path would have nothing else.
            if (segments > 0 && last.getDistanceFrom ({ it.x1, it.y1 }) < tolerance)
                break;
            result.lineTo (it.x1, it.y1);
            last = { it.x1, it.y1 };
            ++segments;
            break;
        case juce::Path::Iterator::quadraticTo:
            result.quadraticTo (it.x1, it.y1, it.x2, it.y2);
            last = { it.x2, it.y2 };
            ++segments;
            break;
        case juce::Path::Iterator::cubicTo:
            result.cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
            last = { it.x3, it.y3 };
            ++segments;
            break;
        case juce::Path::Iterator::closePath:
            result.closeSubPath();
            break;
        default:
            break;
        }
    }

    result.setUsingNonZeroWinding (path.isUsingNonZeroWinding());
    return result;
}

std::unique_ptr<juce::Drawable> makeMarkDrawable()
{
    auto mark = juce::Drawable::createFromImageData (BinaryData::kivanemark_svg, (size_t) BinaryData::kivanemark_svgSize);

    if (mark != nullptr)
        removeStubs (*mark);

    return mark;
}

std::unique_ptr<juce::Drawable> makeLogoDrawable()
{
    return juce::Drawable::createFromImageData (BinaryData::tolvarinhorizontalwhite_svg,
                                                (size_t) BinaryData::tolvarinhorizontalwhite_svgSize);
}
} // namespace kivane
