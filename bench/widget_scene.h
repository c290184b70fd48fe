/*
 * Builds its object tree in one call and hands back plain pointers to the texts and images, so
 * that a benchmark can reach them without searching the tree. The components stay owned by their
 * scene objects, and the pointers are good only while those objects live.
 */
#pragma once

// The widget scene the UI benchmarks draw: ten columns of ten rows, each row a background image
// with an icon and a label (300 widgets, 100 of them texts), laid out by layout groups.

#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/text.h"
#include "engine/world/game_object.h"

#include <string>
#include <vector>

namespace bench {

using namespace engine;

struct Widgets {
    // Filled in build order, so the label of column c, row r is entry c * 10 + r: column 3, row 7
    // is texts[37].
    std::vector<Text*> texts;
    // Two entries per row, the background and then its icon: column 3, row 7 has images[74] and
    // images[75].
    std::vector<Image*> images;
};

inline Widgets BuildWidgetScene() {
    Widgets w;
    GameObject* canvasObject = GameObject::Create("Canvas");
    canvasObject->AddComponent<Canvas>();
    for (int c = 0; c < 10; ++c) {
        GameObject* column = GameObject::Create("Column", canvasObject);
        RectTransform* rect = RectOf(column);
        rect->SetAnchors({0, 1}, {0, 1});
        rect->SetPivot({0, 1});
        rect->SetSizeDelta({120, 10});
        // The step of 125 is the column width of 120 plus a gap of 5, so the last column starts at
        // 1125.
        rect->SetAnchoredPosition({static_cast<float>(c) * 125.0f, 0});
        auto* group = column->AddComponent<VerticalLayoutGroup>();
        group->spacing = 2;
        group->childForceExpandHeight = false;
        column->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        for (int r = 0; r < 10; ++r) {
            GameObject* row = GameObject::Create("Row", column);
            w.images.push_back(row->AddComponent<Image>());
            auto* rowGroup = row->AddComponent<HorizontalLayoutGroup>();
            rowGroup->spacing = 4;
            rowGroup->childForceExpandWidth = false;
            GameObject* icon = GameObject::Create("Icon", row);
            w.images.push_back(icon->AddComponent<Image>());
            auto* iconSize = icon->AddComponent<LayoutElement>();
            iconSize->preferredWidth = 24;
            iconSize->preferredHeight = 24;
            GameObject* label = GameObject::Create("Label", row);
            auto* text = label->AddComponent<Text>();
            text->text = "<b>Item</b> " + std::to_string(c * 10 + r);
            text->fontSize = 14;
            label->AddComponent<LayoutElement>()->flexibleWidth = 1;
            w.texts.push_back(text);
        }
    }
    return w;
}

} // namespace bench
