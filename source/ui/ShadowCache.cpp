#include "ui/ShadowCache.h"

#include <list>

namespace kivane
{
namespace
{
    /** How many blurred shapes are kept: the knobs and buttons of a few open editors. */
    constexpr size_t cachedShadows = 32;

    struct CachedShadow
    {
        juce::Path path;
        juce::Colour colour;
        int radius;
        juce::Point<int> offset;
        juce::Rectangle<int> area;
        juce::Image image;
    };

    /** The kept shadows, freed with the framework's other shared objects when the last user of
        the framework goes (so no image outlives the framework's leak checks). */
    class ShadowStore : public juce::DeletedAtShutdown
    {
    public:
        ~ShadowStore() override { clearSingletonInstance(); }

        std::list<CachedShadow> shadows;

        JUCE_DECLARE_SINGLETON_SINGLETHREADED_MINIMAL (ShadowStore)
    };

    std::list<CachedShadow>& cache() { return ShadowStore::getInstance()->shadows; }

    const CachedShadow* find (const juce::DropShadow& shadow, const juce::Path& path)
    {
        auto& shadows = cache();

        for (auto it = shadows.begin(); it != shadows.end(); ++it)
        {
            if (it->colour == shadow.colour && it->radius == shadow.radius && it->offset == shadow.offset
                && it->path == path)
            {
                shadows.splice (shadows.begin(), shadows, it); // most recently used first
                return &shadows.front();
            }
        }

        return nullptr;
    }

    const CachedShadow* render (const juce::DropShadow& shadow, const juce::Path& path)
    {
        const auto area = (path.getBounds().getSmallestIntegerContainer() + shadow.offset).expanded (shadow.radius + 1);

        if (area.getWidth() <= 2 || area.getHeight() <= 2)
            return nullptr;

        juce::Image image (juce::Image::SingleChannel, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g (image);
            g.setColour (juce::Colours::white);
            g.fillPath (path, juce::AffineTransform::translation ((float) (shadow.offset.x - area.getX()),
                                                                  (float) (shadow.offset.y - area.getY())));
        }

        // The blur of the framework's own drop shadow, on the whole shape whatever the clip, kept in
        // the shadow's colour: a coloured image draws much faster than a mask filled with a colour.
        juce::DropShadow blur (shadow.colour, shadow.radius, {});
        juce::Image coloured (juce::Image::ARGB, area.getWidth(), area.getHeight(), true);
        {
            juce::Graphics g (coloured);
            blur.drawForImage (g, image);
        }

        auto& shadows = cache();
        shadows.push_front ({ path, shadow.colour, shadow.radius, shadow.offset, area, coloured });

        if (shadows.size() > cachedShadows)
            shadows.pop_back();

        return &shadows.front();
    }
} // namespace

JUCE_IMPLEMENT_SINGLETON (ShadowStore)

void drawShadowForPath (juce::Graphics& g, const juce::DropShadow& shadow, const juce::Path& path)
{
    jassert (shadow.radius > 0);

    const auto* entry = find (shadow, path);

    if (entry == nullptr)
        entry = render (shadow, path);

    if (entry == nullptr)
        return;

    g.setOpacity (1.0f);
    g.drawImageAt (entry->image, entry->area.getX(), entry->area.getY(), false);
}
} // namespace kivane
