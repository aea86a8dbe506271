// The scroll-view extension: a vertical list and a vertical grid of pooled cells over a list of
// items, with an animated scroll and a jump to an item.
//
// A view scrolls by an offset in UI units from the top of its content (head padding, then the
// items, each `spacing` apart, then the tail padding) to the top of its own rectangle, which is
// the viewport. It keeps one cell per item in view; cells leaving the view are deactivated and
// pooled, and a cell that comes to show another item receives it through UpdateContent.
//
//   list view:  UpdateContents(items)  creates cells on demand by cloning the cell template into
//               the content, gives each the view's context, calls its Initialize once, activates it
//               and calls UpdateContent for each item it shows;
//   Refresh()   re-places the cells and sends every shown cell its item again;
//   Relayout()  re-places the cells; only cells that come to show another item receive it;
//   ScrollTo(index, duration, ease, alignment, onComplete) / JumpTo(index, alignment): bring an
//               item to `alignment` (0 top .. 1 bottom) of the viewport, clamped to the content.
//
// The grid groups the items into rows of its column count; a row is a clone of an inactive row
// template whose cells are cloned into it while it is still inactive. Its scroll and jump take an
// item index and go to that item's row. Main thread only.
#pragma once

#include "engine/Engine.h"
#include "engine/GameObject.h"
#include "engine/JsonNumber.h"
#include "engine/RectTransform.h"
#include "engine/Time.h"
#include "platform/ScrollViewEasing.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace ScrollViewExt {

// Bounds of the layout settings, wherever they come from (a scene, a template, Lua). A value
// outside them cannot lay out and is refused where it is read: every padding and spacing is from
// 0 to kMaxLength UI units, every cell extent from kMinCellExtent to kMaxLength, and the column
// count of a grid from 1 to kMaxColumnCount.
inline constexpr float kMaxLength = 1e6f;
inline constexpr float kMinCellExtent = 0.01f;
inline constexpr int kMaxColumnCount = 1000;

// Which bounds a length setting has: a gap (padding, spacing) may be 0, a cell extent may not.
enum class LengthKind { Gap, Extent };

inline float MinimumOf(LengthKind kind) { return kind == LengthKind::Gap ? 0.0f : kMinCellExtent; }

inline std::string NumberText(double v) {
    std::ostringstream out;
    out.precision(10);
    out << v;
    return out.str();
}

// `v` when it is within the bounds of `kind`; otherwise throws std::invalid_argument naming `what`.
inline float CheckedLength(const std::string& what, double v, LengthKind kind) {
    const float min = MinimumOf(kind);
    if (!(v >= min && v <= kMaxLength)) // NaN fails both
        throw std::invalid_argument(what + " must be a number from " + NumberText(min) + " to " +
                                    NumberText(kMaxLength) + ", got " + NumberText(v));
    return static_cast<float>(v);
}

// A length setting: a float that the JSON form reads only within the bounds of `Kind`.
template <LengthKind Kind>
struct Length {
    float value = 0;
    constexpr Length(float v = 0) : value(v) {}
    constexpr operator float() const { return value; }
};

// The extent of a grid cell, across and along the scroll axis; both are cell extents.
struct CellSize2 : engine::Vector2 {};

// The column count of a grid; the JSON form reads only 1 to kMaxColumnCount.
struct ColumnCountSetting {
    int value = 1;
    constexpr ColumnCountSetting(int v = 1) : value(v) {}
    constexpr operator int() const { return value; }
};

// `v` rounded toward zero as an int in [lo, hi]; a value outside (NaN included) is clamped before
// the conversion, so none is ever converted out of an int's range.
inline int ClampedToInt(double v, int lo, int hi) {
    if (!(v > lo)) return lo;
    if (!(v < hi)) return hi;
    return static_cast<int>(v);
}

// Base of the contexts a view shares with its cells.
struct ListContext {
    virtual ~ListContext() = default;
};
struct GridContext {
    virtual ~GridContext() = default;
};

// Scrolling state shared by the list and the grid: the offset and its animation.
class Scroller : public engine::Component {
public:
    float Offset() const { return offset_; }
    bool IsScrolling() const { return static_cast<bool>(animation_); }

protected:
    Length<LengthKind::Gap> paddingHead_ = 0;
    Length<LengthKind::Gap> paddingTail_ = 0;
    Length<LengthKind::Gap> spacing_ = 0;

    // Declares the paddings and the spacing as fields of the view type `View` (a scene, a template
    // or a clone then carries them). Needs engine/Fields.h where it is used.
    template <class View>
    static void DeclareScrollerFields(engine::FieldList<View>& fields) {
        fields.template Add<Length<LengthKind::Gap>>("paddingHead", &Scroller::paddingHead_)
            .template Add<Length<LengthKind::Gap>>("paddingTail", &Scroller::paddingTail_)
            .template Add<Length<LengthKind::Gap>>("spacing", &Scroller::spacing_);
    }

    // Along the scroll axis: one entry's extent and the number of entries (items or rows).
    virtual float EntryExtent() const = 0;
    virtual int EntryCount() const = 0;
    virtual void Layout(bool forceUpdate) = 0;

    float ViewportLength() const {
        auto* rect = engine::Cast<engine::RectTransform>(&GetTransform());
        return rect ? rect->RectSize().y : 0.0f;
    }
    float EntryStart(int i) const {
        return paddingHead_ + static_cast<float>(i) * (EntryExtent() + spacing_);
    }
    float ContentLength() const {
        int n = EntryCount();
        if (n == 0) return paddingHead_ + paddingTail_;
        return EntryStart(n - 1) + EntryExtent() + paddingTail_;
    }
    float MaxOffset() const { return std::max(0.0f, ContentLength() - ViewportLength()); }
    float OffsetFor(int entry, float alignment) const {
        float off = EntryStart(entry) + EntryExtent() * alignment - ViewportLength() * alignment;
        return std::clamp(off, 0.0f, MaxOffset());
    }
    // Entries that overlap the viewport; empty (last < first) without entries.
    void VisibleEntries(int& first, int& last) const {
        first = 0;
        last = -1;
        int n = EntryCount();
        if (n == 0) return;
        const double step = static_cast<double>(EntryExtent()) + spacing_;
        const double top = static_cast<double>(offset_) - paddingHead_;
        const double bottom = static_cast<double>(offset_) + ViewportLength() - paddingHead_;
        if (!(step > 0)) {
            last = n - 1;
            return;
        }
        first = ClampedToInt(std::floor(top / step), 0, n - 1);
        last = std::max(first, ClampedToInt(std::ceil(bottom / step) - 1, 0, n - 1));
    }
    void SetOffset(float offset) {
        offset_ = offset;
        Layout(false);
    }
    void JumpToEntry(int entry, float alignment) {
        StopAnimation();
        SetOffset(OffsetFor(entry, alignment));
    }
    void ScrollToEntry(int entry, float duration, Ease ease, float alignment,
                       std::function<void()> onComplete) {
        CheckDuration(duration);
        StopAnimation();
        float to = OffsetFor(entry, alignment);
        if (duration <= 0) {
            SetOffset(to);
            if (onComplete) onComplete();
            return;
        }
        animation_ = StartRoutine(Animate(offset_, to, duration, ease, std::move(onComplete)));
    }
    // A scroll that would never end (a duration that is not a finite number) is refused.
    static void CheckDuration(float duration) {
        if (!std::isfinite(duration))
            throw std::invalid_argument("the scroll duration must be a finite number of seconds, got " +
                                        NumberText(duration));
    }
    void StopAnimation() {
        if (animation_) StopRoutine(animation_);
        animation_ = {};
    }

private:
    engine::Routine Animate(float from, float to, float duration, Ease ease,
                            std::function<void()> onComplete) {
        float elapsed = 0;
        for (;;) {
            co_await engine::NextFrame{};
            elapsed += engine::Time::deltaTime();
            float t = std::min(elapsed / duration, 1.0f);
            SetOffset(from + (to - from) * Evaluate(ease, t));
            if (t >= 1) {
                animation_ = {};
                if (onComplete) onComplete();
                co_return;
            }
        }
    }

    float offset_ = 0;
    engine::RoutineHandle animation_;
};

template <class TItem, class TContext>
class ListCell : public engine::Component {
public:
    int Index() const { return index_; }
    const std::shared_ptr<TContext>& Context() const { return context_; }

    // Once per cell, after it was created and given its context.
    virtual void Initialize() {}
    virtual void UpdateContent(const TItem& item) = 0;
    // `position`: from the viewport's top to the cell's top, in UI units.
    virtual void UpdatePosition(float position) {
        if (auto* rect = engine::Cast<engine::RectTransform>(&GetTransform()))
            rect->anchoredPosition.y = -position;
    }

private:
    template <class, class, class>
    friend class ListView;
    int index_ = -1;
    std::shared_ptr<TContext> context_;
};

template <class TItem, class TContext, class TCell>
class ListView : public Scroller {
public:
    const std::shared_ptr<TContext>& Context() const { return context_; }
    const std::vector<TItem>& ItemsSource() const { return items_; }
    // The cells made so far, shown or pooled.
    std::vector<TCell*> Cells() const {
        std::vector<TCell*> out;
        for (const auto& c : cells_)
            if (TCell* cell = c.Get()) out.push_back(cell);
        return out;
    }

protected:
    virtual engine::GameObject* CellPrefab() const = 0;
    virtual float CellSize() const = 0;
    // Where cells are made; the view's own object by default.
    virtual engine::Transform* CellContainer() const { return &GetTransform(); }

    void UpdateContents(std::vector<TItem> items) {
        items_ = std::move(items);
        Layout(true);
    }
    void Refresh() { Layout(true); }
    void Relayout() { Layout(false); }
    void ScrollTo(int index, float duration, Ease ease, float alignment,
                  std::function<void()> onComplete = nullptr) {
        ScrollToEntry(index, duration, ease, alignment, std::move(onComplete));
    }
    void JumpTo(int index, float alignment) { JumpToEntry(index, alignment); }

    float EntryExtent() const override { return CellSize(); }
    int EntryCount() const override { return static_cast<int>(items_.size()); }

    void Layout(bool forceUpdate) override {
        int first, last;
        VisibleEntries(first, last);
        std::vector<TCell*> free;
        std::vector<TCell*> byIndex(static_cast<size_t>(std::max(0, last - first + 1)), nullptr);
        for (TCell* cell : Cells()) {
            int i = cell->index_;
            bool shown = cell->GetGameObject().ActiveSelf() && i >= first && i <= last;
            if (shown && !byIndex[static_cast<size_t>(i - first)]) {
                byIndex[static_cast<size_t>(i - first)] = cell;
                continue;
            }
            if (cell->GetGameObject().ActiveSelf()) cell->GetGameObject().SetActive(false);
            free.push_back(cell);
        }
        for (int i = first; i <= last; ++i) {
            TCell* cell = byIndex[static_cast<size_t>(i - first)];
            bool changed = forceUpdate;
            if (!cell) {
                if (!free.empty()) {
                    cell = free.back();
                    free.pop_back();
                } else {
                    cell = MakeCell();
                }
                changed = changed || cell->index_ != i;
                cell->index_ = i;
                if (!cell->GetGameObject().ActiveSelf()) cell->GetGameObject().SetActive(true);
            }
            if (changed) cell->UpdateContent(items_[static_cast<size_t>(i)]);
            cell->UpdatePosition(EntryStart(i) - Offset());
        }
    }

private:
    TCell* MakeCell() {
        engine::GameObject* prefab = CellPrefab();
        if (!prefab) throw engine::NullObjectError();
        engine::GameObject* copy = engine::Instantiate(*prefab, CellContainer());
        TCell* cell = copy->GetComponent<TCell>();
        if (!cell) {
            engine::Object::Destroy(copy);
            throw std::runtime_error("The cell template '" + prefab->GetName() + "' carries no " +
                                     TCell::StaticType().FullName() + ".");
        }
        cell->context_ = context_;
        cells_.emplace_back(cell);
        cell->Initialize();
        return cell;
    }

    std::shared_ptr<TContext> context_ = std::make_shared<TContext>();
    std::vector<TItem> items_;
    std::vector<engine::Ref<TCell>> cells_;
};

// The row component of a grid's rows.
class DefaultCellGroup : public engine::Component {
    ENGINE_OBJECT(DefaultCellGroup, "ScrollViewExt.DefaultCellGroup", engine::Component)
};

template <class TItem, class TContext>
class GridCell : public engine::Component {
public:
    int Index() const { return index_; }
    const std::shared_ptr<TContext>& Context() const { return context_; }
    virtual void Initialize() {}
    virtual void UpdateContent(const TItem& item) = 0;
    // `column` of the row and the cells' own extent and gap across the row.
    virtual void UpdatePosition(int column, float cellWidth, float spacingX) {
        if (auto* rect = engine::Cast<engine::RectTransform>(&GetTransform()))
            rect->anchoredPosition.x = static_cast<float>(column) * (cellWidth + spacingX);
    }

private:
    template <class, class, class>
    friend class GridView;
    int index_ = -1;
    std::shared_ptr<TContext> context_;
};

template <class TItem, class TContext, class TCell>
class GridView : public Scroller {
public:
    const std::shared_ptr<TContext>& Context() const { return context_; }
    const std::vector<TItem>& ItemsSource() const { return items_; }
    int ColumnCount() const { return columnCount_; }

    // Replaces the items and shows them; every shown cell receives its item.
    void UpdateContents(std::vector<TItem> items) {
        items_ = std::move(items);
        Layout(true);
    }
    // The grid's rows made so far: each row's object and its cells in column order.
    struct Row {
        engine::Ref<engine::GameObject> object;
        std::vector<engine::Ref<TCell>> cells;
        int index = -1;
    };
    const std::vector<Row>& Rows() const { return rows_; }

    ColumnCountSetting columnCount_ = 1;
    CellSize2 cellSize_{{100, 100}};
    Length<LengthKind::Gap> spacingX_ = 0;

protected:
    // The scroller's fields, the column count, the cell size and the spacing across a row, as
    // fields of the view type `View`. Needs engine/Fields.h where it is used.
    template <class View>
    static void DeclareGridFields(engine::FieldList<View>& fields) {
        DeclareScrollerFields(fields);
        fields.template Add<ColumnCountSetting>("columnCount", &GridView::columnCount_)
            .template Add<CellSize2>("cellSize", &GridView::cellSize_)
            .template Add<Length<LengthKind::Gap>>("spacingX", &GridView::spacingX_);
    }

    // The view registers its cell template here, through Setup.
    virtual void SetupCellTemplate() = 0;

    // Registers `cellTemplate` with `TGroup` as the row type: an inactive row template under the
    // view's object.
    template <class TGroup>
    void Setup(TCell* cellTemplate) {
        cellTemplate_ = cellTemplate;
        engine::GameObject* row = engine::GameObject::Create("CellGroup");
        row->SetActive(false);
        row->AddComponent<engine::RectTransform>();
        row->AddComponent<TGroup>();
        row->SetParent(&GetGameObject());
        rowTemplate_ = row;
    }
    virtual engine::Transform* CellContainer() const { return &GetTransform(); }

    void Refresh() { Layout(true); }
    void Relayout() { Layout(false); }
    void ScrollTo(int index, float duration, Ease ease, float alignment,
                  std::function<void()> onComplete = nullptr) {
        ScrollToEntry(index / Columns(), duration, ease, alignment, std::move(onComplete));
    }
    void JumpTo(int index, float alignment) { JumpToEntry(index / Columns(), alignment); }

    float EntryExtent() const override { return cellSize_.y; }
    int EntryCount() const override {
        const int64_t c = Columns();
        return static_cast<int>((static_cast<int64_t>(items_.size()) + c - 1) / c);
    }
    // The columns a row is laid out with: the column count, at least 1 and no more than the items
    // use, so a row never holds more cells than there are items.
    int Columns() const {
        const int64_t n = std::max<int64_t>(1, static_cast<int64_t>(items_.size()));
        return static_cast<int>(std::clamp<int64_t>(columnCount_, 1, n));
    }

    void Layout(bool forceUpdate) override {
        if (!rowTemplate_) SetupCellTemplate();
        // Rows hold one cell per column: after a change of the column count they are made anew.
        // (Without items nothing is shown: the rows wait for the next items as they are.)
        if (!items_.empty() && rowColumns_ != Columns()) DropRows();
        int first, last;
        VisibleEntries(first, last);
        std::vector<size_t> free;
        std::vector<int> slot(static_cast<size_t>(std::max(0, last - first + 1)), -1);
        for (size_t k = 0; k < rows_.size(); ++k) {
            Row& row = rows_[k];
            engine::GameObject* obj = row.object.Get();
            if (!obj) continue;
            bool shown = obj->ActiveSelf() && row.index >= first && row.index <= last;
            if (shown && slot[static_cast<size_t>(row.index - first)] < 0) {
                slot[static_cast<size_t>(row.index - first)] = static_cast<int>(k);
                continue;
            }
            if (obj->ActiveSelf()) obj->SetActive(false);
            free.push_back(k);
        }
        const int64_t c = Columns();
        const int64_t n = static_cast<int64_t>(items_.size());
        for (int r = first; r <= last; ++r) {
            int k = slot[static_cast<size_t>(r - first)];
            bool changed = forceUpdate;
            if (k < 0) {
                if (!free.empty()) {
                    k = static_cast<int>(free.back());
                    free.pop_back();
                } else {
                    k = MakeRow();
                }
                Row& row = rows_[static_cast<size_t>(k)];
                changed = changed || row.index != r;
                row.index = r;
                row.object->SetActive(true);
            }
            Row& row = rows_[static_cast<size_t>(k)];
            if (auto* rect = engine::Cast<engine::RectTransform>(&row.object->GetTransform()))
                rect->anchoredPosition.y = -(EntryStart(r) - Offset());
            for (int col = 0; col < c; ++col) {
                TCell* cell = row.cells[static_cast<size_t>(col)].Get();
                if (!cell) continue;
                const int64_t index = r * c + col;
                if (index >= n) {
                    cell->GetGameObject().SetActive(false);
                    continue;
                }
                bool cellChanged = changed || cell->index_ != index || !cell->GetGameObject().ActiveSelf();
                cell->index_ = static_cast<int>(index);
                if (!cell->GetGameObject().ActiveSelf()) cell->GetGameObject().SetActive(true);
                if (cellChanged) cell->UpdateContent(items_[static_cast<size_t>(index)]);
                cell->UpdatePosition(col, cellSize_.x, spacingX_);
            }
        }
    }

private:
    void DropRows() {
        for (Row& row : rows_) {
            if (engine::GameObject* obj = row.object.Get()) {
                obj->SetActive(false);
                engine::Object::Destroy(obj);
            }
        }
        rows_.clear();
        rowColumns_ = Columns();
    }

    int MakeRow() {
        engine::GameObject& cellObject = cellTemplate_->GetGameObject(); // raises without a template
        engine::GameObject* obj =
            engine::Instantiate(*rowTemplate_, CellContainer()); // inactive like its template
        Row row;
        row.object = obj;
        for (int col = 0; col < rowColumns_; ++col) {
            engine::GameObject* copy = engine::Instantiate(cellObject, &obj->GetTransform());
            TCell* cell = copy->GetComponent<TCell>();
            cell->context_ = context_;
            cell->Initialize();
            row.cells.emplace_back(cell);
        }
        rows_.push_back(std::move(row));
        return static_cast<int>(rows_.size()) - 1;
    }

    std::shared_ptr<TContext> context_ = std::make_shared<TContext>();
    std::vector<TItem> items_;
    engine::Ref<TCell> cellTemplate_;
    engine::Ref<engine::GameObject> rowTemplate_;
    std::vector<Row> rows_;
    int rowColumns_ = 1; // the column count the rows were made with
};

} // namespace ScrollViewExt

// The JSON form of the layout settings: read only within their bounds (see above), so a scene or a
// template that brings one that cannot lay out is refused when it is read.
namespace engine {

template <class T>
struct FieldCodec;

template <ScrollViewExt::LengthKind Kind>
struct FieldCodec<ScrollViewExt::Length<Kind>> {
    using Value = ScrollViewExt::Length<Kind>;
    static nlohmann::json Save(const Value& v, const IdOfFn&) { return v.value; }
    static void Load(Value& v, const nlohmann::json& j, const ResolveFn&) {
        v = ScrollViewExt::CheckedLength("the value", ReadNumber(j), Kind);
    }
    static void Copy(Value& dst, const Value& src, const RemapFn&) { dst = src; }
    static double ReadNumber(const nlohmann::json& j) {
        if (!j.is_number()) throw std::invalid_argument("expected a number, got " + j.dump());
        return j.get<double>();
    }
};

template <>
struct FieldCodec<ScrollViewExt::CellSize2> {
    using Value = ScrollViewExt::CellSize2;
    static nlohmann::json Save(const Value& v, const IdOfFn&) { return nlohmann::json::array({v.x, v.y}); }
    static void Load(Value& v, const nlohmann::json& j, const ResolveFn&) {
        if (!j.is_array() || j.size() != 2 || !j[0].is_number() || !j[1].is_number())
            throw std::invalid_argument("expected an array of 2 numbers, got " + j.dump());
        using ScrollViewExt::LengthKind;
        const float x = ScrollViewExt::CheckedLength("the width", j[0].get<double>(), LengthKind::Extent);
        const float y = ScrollViewExt::CheckedLength("the height", j[1].get<double>(), LengthKind::Extent);
        v.x = x;
        v.y = y;
    }
    static void Copy(Value& dst, const Value& src, const RemapFn&) { dst = src; }
};

template <>
struct FieldCodec<ScrollViewExt::ColumnCountSetting> {
    using Value = ScrollViewExt::ColumnCountSetting;
    static nlohmann::json Save(const Value& v, const IdOfFn&) { return v.value; }
    static void Load(Value& v, const nlohmann::json& j, const ResolveFn&) {
        const std::optional<int> count = IntegerFromJson<int>(j);
        if (!count || *count < 1 || *count > ScrollViewExt::kMaxColumnCount)
            throw std::invalid_argument("expected a whole number from 1 to " +
                                        std::to_string(ScrollViewExt::kMaxColumnCount) + ", got " + j.dump());
        v = *count;
    }
    static void Copy(Value& dst, const Value& src, const RemapFn&) { dst = src; }
};

} // namespace engine
