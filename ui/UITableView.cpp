#include "ui/UITableView.h"

#include "engine/ContentSizeFitter.h"
#include "engine/Fields.h"
#include "engine/GameObject.h"
#include "engine/Time.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace UIKit {

using engine::Vector2;

namespace {

// The engine's vector inequality: a squared distance of at least 1e-10.
bool Differs(Vector2 a, Vector2 b) {
    float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy >= 1e-10f;
}

} // namespace

void UITableView::DeclareFields(engine::FieldList<UITableView>& fields) {
    fields.Add("_scrollRect", &UITableView::_scrollRect)
        .Add("_viewport", &UITableView::_viewport)
        .Add("_content", &UITableView::_content)
        .Add("_direction", &UITableView::_direction)
        .Add("_ignoreCellLifeCycle", &UITableView::_ignoreCellLifeCycle)
        .Add("tableViewTag", &UITableView::tableViewTag);
}

// ---- engine callbacks ----

void UITableView::Awake() {
    UIBehaviour::Awake();
    if (!_scrollRect) _scrollRect = GetComponent<engine::ScrollRect>();
    engine::ScrollRect& scroll = *_scrollRect;
    if (!_viewport) _viewport = scroll.ViewRect();
    if (!_content) _content = scroll.content;
    if (!_cellsPool) {
        engine::GameObject* pool = engine::GameObject::Create("ReusableCells");
        pool->GetTransform().SetParent(&scroll.GetTransform(), true);
        _cellsPool = &pool->GetTransform();
    }
    ValidateContent();
    scrollListener_ = scroll.onValueChanged.AddListener([this](Vector2 position) { OnScroll(position); });
}

void UITableView::OnDestroy() {
    if (engine::ScrollRect* scroll = _scrollRect.Get(); scroll && scrollListener_ != 0)
        scroll->onValueChanged.RemoveListener(scrollListener_);
    scrollListener_ = 0;
    UIBehaviour::OnDestroy();
}

void UITableView::Update() {
    if (!_isReloaded) return;
    Vector2 now = _scrollRect->GetNormalizedPosition();
    if (!Differs(now, _normalizedPositionWhenReloaded)) return;
    _isReloaded = false;
    LoadVisibleCells(now, false);
}

void UITableView::OnScroll(Vector2 normalizedPosition) {
    if (_holders.empty()) return;
    LoadVisibleCells(normalizedPosition, false);
    DetectEdges(normalizedPosition);
}

void UITableView::ValidateContent() const {
    engine::RectTransform* content = _content.Get();
    if (!content) return;
    auto* fitter = content->GetComponent<engine::ContentSizeFitter>();
    if (!fitter) return;
    using Fit = engine::ContentSizeFitter::FitMode;
    if (fitter->horizontalFit != Fit::Unconstrained || fitter->verticalFit != Fit::Unconstrained)
        throw std::runtime_error(
            "The ContentSizeFitter attached to the content can not be set to anything but Unconstrained.");
}

// ---- properties ----

void UITableView::SetDirection(UITableViewDirection value) {
    if (value == _direction) return;
    _direction = value;
    ValidateContent();
    ReloadData();
}

void UITableView::SetIgnoreCellLifeCycle(bool value) {
    if (value == _ignoreCellLifeCycle) return;
    _ignoreCellLifeCycle = value;
    ReloadData();
}

IUITableViewDataSource& UITableView::RequireDataSource() const {
    IUITableViewDataSource* source = dataSource_.Get();
    if (!source) throw std::runtime_error("DataSource can not be null!");
    return *source;
}

// ---- reload, unload, rearrange ----

void UITableView::ReloadData() { ReloadData(std::optional<int>{}); }

void UITableView::ReloadData(int startIndex) { ReloadData(std::optional<int>(startIndex)); }

void UITableView::ReloadData(std::optional<int> startIndex) {
    IUITableViewDataSource& source = RequireDataSource();
    if (startIndex && *startIndex < 0) throw IndexOutOfRangeException("Start index must be more than zero.");
    int perRow = _numberOfCellsAtRowOrColumn;
    UIGridViewAlignment alignment = _alignment;
    if (auto* grid = dynamic_cast<IUIGridViewDataSource*>(&source)) {
        alignment = grid->AlignmentOfCellsAtRowOrColumnInGrid(*this);
        perRow = grid->NumberOfCellsAtRowOrColumnInGrid(*this);
    }
    if (perRow <= 0) throw std::runtime_error("Number of cells at row or column can not be less than 1!");
    _alignment = alignment;
    _numberOfCellsAtRowOrColumn = perRow;

    UnloadAllCells();
    int n = source.NumberOfCellsInTableView(*this);
    if (startIndex && *startIndex > n - 1)
        throw IndexOutOfRangeException("Start index must be less than quantity of cell.");
    int count = std::max(n, 0);
    if (static_cast<int>(_holders.size()) > count) {
        _holders.erase(_holders.begin(), _holders.begin() + (static_cast<int>(_holders.size()) - count));
    }
    while (static_cast<int>(_holders.size()) < count)
        _holders.push_back(std::make_shared<UITableViewCellHolder>());
    ComputeContentSize(count);
    if (count == 0) return;

    if (startIndex) {
        ScrollToCellAtIndex(*startIndex, false);
    } else {
        _isReloaded = true;
        _normalizedPositionWhenReloaded = _scrollRect->GetNormalizedPosition();
        LoadVisibleCells(_normalizedPositionWhenReloaded, false);
    }
    EdgeStatus status = ComputeEdgeStatus(_scrollRect->GetNormalizedPosition());
    _isReachingTopmostOrRightmost = status.atStart;
    _isReachingBottommostOrLeftmost = status.atEnd;
}

void UITableView::UnloadData() {
    RequireDataSource();
    UnloadAllCells();
    _holders.clear();
    ComputeContentSize(0);
}

void UITableView::RearrangeData() {
    IUITableViewDataSource& source = RequireDataSource();
    if (source.NumberOfCellsInTableView(*this) != static_cast<int>(_holders.size()))
        throw std::runtime_error("Rearrange can not be called if count is changed");
    ComputeContentSize(static_cast<int>(_holders.size()));
    LoadVisibleCells(_scrollRect->GetNormalizedPosition(), true);
}

// ---- layout ----

void UITableView::ComputeContentSize(int count) {
    IUITableViewDataSource& source = RequireDataSource();
    IUITableViewMargin* margins = marginDataSource_.Get();
    const int c = _numberOfCellsAtRowOrColumn;
    const int rows = static_cast<int>(std::ceil(static_cast<float>(count) / static_cast<float>(c)));
    float acc = 0, prevLower = 0;
    for (int r = 0; r < rows; ++r) {
        float upper = 0, lower = 0, size = 0;
        for (int j = 0; j < c; ++j) {
            int index = r * c + j;
            if (index >= count) break;
            if (margins) {
                upper = std::max(upper, margins->ScalarForUpperMarginInTableView(*this, index));
                lower = std::max(lower, margins->ScalarForLowerMarginInTableView(*this, index));
            }
            size = std::max(size, source.ScalarForCellInTableView(*this, index));
        }
        for (int j = 0; j < c; ++j) {
            int index = r * c + j;
            if (index >= count) break;
            UITableViewCellHolder& h = *_holders[static_cast<size_t>(index)];
            h.scalar = size;
            h.upperMargin = upper;
            h.lowerMargin = lower;
            h.position = acc + prevLower + upper;
        }
        acc = acc + prevLower + upper + size;
        prevLower = lower;
    }
    float total = acc + prevLower;
    engine::RectTransform& content = *_content;
    switch (_direction) {
    case UITableViewDirection::TopToBottom:
        content.sizeDelta.y = total;
        break;
    case UITableViewDirection::RightToLeft:
        content.sizeDelta.x = total;
        break;
    default:
        throw ArgumentOutOfRangeException();
    }
}

int UITableView::FindIndex(float value) const {
    int lo = 0, hi = static_cast<int>(_holders.size());
    while (lo < hi) {
        int mid = (lo + hi) / 2;
        if (_holders[static_cast<size_t>(mid)]->position > value) {
            hi = mid;
        } else {
            lo = mid + 1;
        }
    }
    return std::max(lo - 1, 0);
}

UITableView::Range UITableView::VisibleRange(Vector2 normalizedPosition) const {
    if (_holders.empty()) return {};
    Vector2 size = _content->RectSize();
    Vector2 view = _ignoreCellLifeCycle ? size : _viewport->RectSize();
    float start = 0, end = 0;
    switch (_direction) {
    case UITableViewDirection::TopToBottom:
        start = (size.y - view.y) * (1 - normalizedPosition.y);
        end = start + view.y;
        break;
    case UITableViewDirection::RightToLeft:
        start = (size.x - view.x) * (1 - normalizedPosition.x);
        end = start + view.x;
        break;
    default:
        throw ArgumentOutOfRangeException();
    }
    Range range{FindIndex(start), FindIndex(end)};
    const int c = _numberOfCellsAtRowOrColumn;
    if (c >= 2) {
        const float cf = static_cast<float>(c);
        range.from = c * static_cast<int>(std::floor(static_cast<float>(range.from) / cf));
        range.to = std::min(c * static_cast<int>(std::ceil(static_cast<float>(range.to + 1) / cf)) - 1,
                            static_cast<int>(_holders.size()) - 1);
    }
    return range;
}

void UITableView::LoadVisibleCells(Vector2 normalizedPosition, bool replace) {
    const Range range = VisibleRange(normalizedPosition);
    if (range.to < range.from) return;

    // Unload what is no longer needed; on a failure the cells already unloaded leave the map.
    _swapper.clear();
    try {
        for (auto& [index, holder] : _loadedHolders) {
            UITableViewCell* cell = holder->loadedCell.Get();
            if (cell && index >= range.from && index <= range.to) continue;
            if (cell && cell->lifeCycle == UITableViewCellLifeCycle::RecycleWhenReloaded) continue;
            UnloadCell(index);
            _swapper.push_back(index);
        }
    } catch (...) {
        for (int index : _swapper)
            _loadedHolders.erase(index);
        _swapper.clear();
        throw;
    }
    for (int index : _swapper)
        _loadedHolders.erase(index);
    _swapper.clear();

    for (auto& [index, holder] : _loadedHolders)
        if (index < range.from || index > range.to) PlaceCell(index);

    IUITableViewDataSource& source = RequireDataSource();
    for (int i = range.from; i <= range.to; ++i) {
        std::shared_ptr<UITableViewCellHolder> holder = _holders[static_cast<size_t>(i)];
        if (holder->loadedCell) {
            _loadedHolders[i] = holder;
            if (replace) PlaceCell(i);
            continue;
        }
        // The cell is entered as live only once it is usable: a missing cell, or one without a UI
        // rectangle, raises here and leaves the record and the live map as they were.
        engine::Ref<UITableViewCell> ref(source.CellAtIndexInTableView(*this, i));
        engine::RectTransform& rect = *ref->rectTransform;
        holder->loadedCell = ref;
        _loadedHolders[i] = holder;
        rect.SetParent(_content.Get(), true);
        rect.localScale = engine::Vector3::One();
        rect.localRotation = engine::Quaternion::Identity();
        PlaceCell(i);
        ref->GetGameObject().SetActive(true);
        if (IUITableViewDelegate* d = delegate_.Get()) d->CellAtIndexInTableViewWillAppear(*this, i);
    }
}

void UITableView::UnloadCell(int index) {
    std::shared_ptr<UITableViewCellHolder> holder = _loadedHolders.at(index);
    if (!holder->loadedCell) { // destroyed from outside: nothing left to unload
        holder->loadedCell = nullptr;
        return;
    }
    if (IUITableViewDelegate* d = delegate_.Get()) d->CellAtIndexInTableViewDidDisappear(*this, index);
    UITableViewCell& cell = *holder->loadedCell;
    switch (cell.lifeCycle) {
    case UITableViewCellLifeCycle::RecycleWhenDisappeared:
    case UITableViewCellLifeCycle::RecycleWhenReloaded: {
        auto queue = _reusableCellQueues.find(cell.reuseIdentifier);
        if (queue == _reusableCellQueues.end()) throw std::runtime_error("Queue is not existing.");
        queue->second.emplace_back(&cell);
        cell.GetGameObject().SetActive(false);
        cell.rectTransform->SetParent(_cellsPool.Get(), true);
        break;
    }
    case UITableViewCellLifeCycle::DestroyWhenDisappeared:
        engine::Object::Destroy(&cell.GetGameObject());
        break;
    default:
        throw ArgumentOutOfRangeException();
    }
    holder->loadedCell = nullptr;
}

void UITableView::UnloadAllCells() {
    while (!_loadedHolders.empty()) {
        auto first = _loadedHolders.begin();
        UnloadCell(first->first);
        _loadedHolders.erase(first);
    }
}

void UITableView::PlaceCell(int index) {
    const UITableViewCellHolder& holder = *_holders.at(static_cast<size_t>(index));
    UITableViewCell& cell = *holder.loadedCell;
    engine::RectTransform& rect = *cell.rectTransform;
    const Vector2 size = _content->RectSize();
    const float W = size.x, H = size.y;
    const float s = holder.scalar, p = holder.position;
    const float ax = rect.anchorMax.x, ay = rect.anchorMax.y, qx = rect.pivot.x, qy = rect.pivot.y;
    const int c = _numberOfCellsAtRowOrColumn;
    const int n = static_cast<int>(_holders.size());

    int col = index % c;
    float off = 0;
    int rem = n % c;
    int lastRowStart = c * (static_cast<int>(std::ceil(static_cast<float>(n) / static_cast<float>(c))) - 1);
    if (rem != 0 && index >= lastRowStart) {
        switch (_alignment) {
        case UIGridViewAlignment::Center:
            off = static_cast<float>(c - rem);
            break;
        case UIGridViewAlignment::LeftOrBottom:
            break;
        case UIGridViewAlignment::RightOrTop:
            col += c - rem;
            break;
        default:
            throw ArgumentOutOfRangeException();
        }
    }
    const float colf = static_cast<float>(col), cf = static_cast<float>(c);
    switch (_direction) {
    case UITableViewDirection::TopToBottom: {
        float cw = W / cf;
        rect.anchoredPosition = {(1 - qx) * cw + cw * colf - ax * (W - off * cw), ay * H - p - (1 - qy) * s};
        if (cell.isAutoResize) rect.sizeDelta = {cw, s};
        break;
    }
    case UITableViewDirection::RightToLeft: {
        float ch = H / cf;
        rect.anchoredPosition = {ax * W - p - (1 - qx) * s, ay * (H - off * ch) - ch * colf - (1 - qy) * ch};
        if (cell.isAutoResize) rect.sizeDelta = {s, ch};
        break;
    }
    default:
        throw ArgumentOutOfRangeException();
    }
}

void UITableView::ThrowNotTypeOf(int index, const std::string& typeName) {
    throw std::invalid_argument("Cell at index:" + std::to_string(index) + " is not type of " + typeName);
}

// ---- jumps ----

Vector2 UITableView::GetNormalizedPositionOfCellAtIndex(int index, bool withUpperMargin) const {
    if (index < 0 || index >= static_cast<int>(_holders.size()))
        throw ArgumentOutOfRangeException(
            "Index was out of range. Must be non-negative and less than the size of the collection.");
    Vector2 cur = _scrollRect->GetNormalizedPosition();
    Vector2 size = _content->RectSize();
    Vector2 view = _viewport->RectSize();
    const UITableViewCellHolder& h = *_holders[static_cast<size_t>(index)];
    float d = h.position - (withUpperMargin ? h.upperMargin : 0.0f);
    Vector2 out;
    switch (_direction) {
    case UITableViewDirection::TopToBottom:
        out = {cur.x, 1 - d / (size.y - view.y)};
        break;
    case UITableViewDirection::RightToLeft:
        out = {1 - d / (size.x - view.x), cur.y};
        break;
    default:
        throw ArgumentOutOfRangeException();
    }
    auto fix = [](float v) { return (std::isnan(v) || v < 0) ? 0.0f : v; };
    return {fix(out.x), fix(out.y)};
}

void UITableView::ScrollToCellAtIndex(int index, bool withUpperMargin) {
    if (index < 0 || index > static_cast<int>(_holders.size()) - 1)
        throw IndexOutOfRangeException("Index must be less than cells' number and more than zero.");
    _scrollRect->SetNormalizedPosition(GetNormalizedPositionOfCellAtIndex(index, withUpperMargin));
    LoadVisibleCells(_scrollRect->GetNormalizedPosition(), false);
}

// ---- edges ----

UITableView::EdgeStatus UITableView::ComputeEdgeStatus(Vector2 normalizedPosition) {
    EdgeStatus status;
    IUITableViewReachable* reach = reachable_.Get();
    if (!reach) return status;
    float tol = reach->TableViewReachableEdgeTolerance(*this);
    Vector2 size = _content->RectSize();
    Vector2 view = _viewport->RectSize();
    float range = 0, t = 0;
    switch (_direction) {
    case UITableViewDirection::TopToBottom:
        range = size.y - view.y;
        t = normalizedPosition.y;
        break;
    case UITableViewDirection::RightToLeft:
        range = size.x - view.x;
        t = normalizedPosition.x;
        break;
    default:
        throw ArgumentOutOfRangeException();
    }
    float offset = (1 - t) * range;
    status.atStart = offset < tol;
    status.atEnd = offset > range - tol;
    return status;
}

void UITableView::DetectEdges(Vector2 normalizedPosition) {
    IUITableViewReachable* reach = reachable_.Get();
    if (!reach) return;
    EdgeStatus status = ComputeEdgeStatus(normalizedPosition);
    if (status.atStart && !_isReachingTopmostOrRightmost) {
        reach->TableViewReachedTopmostOrRightmost(*this);
        _isReachingTopmostOrRightmost = true;
    } else if (!status.atStart && _isReachingTopmostOrRightmost) {
        reach->TableViewLeftTopmostOrRightmost(*this);
        _isReachingTopmostOrRightmost = false;
    }
    if (status.atEnd && !_isReachingBottommostOrLeftmost) {
        reach->TableViewReachedBottommostOrLeftmost(*this);
        _isReachingBottommostOrLeftmost = true;
    } else if (!status.atEnd && _isReachingBottommostOrLeftmost) {
        reach->TableViewLeftBottommostOrLeftmost(*this);
        _isReachingBottommostOrLeftmost = false;
    }
}

} // namespace UIKit

namespace UIKit {

using engine::Vector2;

// ---- timed scrolls ----

void UITableView::ScrollToCellAtIndex(int index, float time, bool withUpperMargin,
                                      std::function<void()> onScrollingFinished) {
    if (index < 0 || index > static_cast<int>(_holders.size()) - 1)
        throw IndexOutOfRangeException("Index must be less than cells' number and more than zero.");
    if (time < 0) throw std::invalid_argument("Time must be equal to or more than zero.");
    if (std::fabs(time) < std::max(1e-6f * std::fabs(time), std::numeric_limits<float>::denorm_min() * 8)) {
        ScrollToCellAtIndex(index, withUpperMargin);
        return;
    }
    // A replaced scroll ends without reporting: only the scroll that reaches its target calls back.
    if (_autoScroll) {
        StopRoutine(_autoScroll);
        _autoScroll = {};
    }
    _autoScroll = StartRoutine(AutoScroll(index, time, withUpperMargin, std::move(onScrollingFinished)));
}

engine::Routine UITableView::AutoScroll(int index, float time, bool withUpperMargin,
                                        std::function<void()> onScrollingFinished) {
    const Vector2 from = _scrollRect->GetNormalizedPosition();
    const Vector2 to = GetNormalizedPositionOfCellAtIndex(index, withUpperMargin);
    const float startAt = engine::Time::time();
    co_await engine::NextFrame{};
    for (;;) {
        float t = std::min((engine::Time::time() - startAt) / time, 1.0f);
        float k = std::max(t, 0.0f);
        _scrollRect->SetNormalizedPosition({from.x + (to.x - from.x) * k, from.y + (to.y - from.y) * k});
        if (std::fabs(1 - t) <
            std::max(1e-6f * std::max(std::fabs(t), 1.0f), std::numeric_limits<float>::denorm_min() * 8)) {
            _autoScroll = {};
            if (onScrollingFinished) onScrollingFinished();
            co_return;
        }
        co_await engine::NextFrame{};
    }
}

// ---- growth ----

void UITableView::AppendData() {
    IUITableViewDataSource& source = RequireDataSource();
    int n = source.NumberOfCellsInTableView(*this);
    if (n < static_cast<int>(_holders.size()))
        throw std::runtime_error("AppendData() can not be called if number of cells is decreased");
    while (static_cast<int>(_holders.size()) < n)
        _holders.push_back(std::make_shared<UITableViewCellHolder>());
    engine::RectTransform& content = *_content;
    const Vector2 old = content.RectSize();
    const Vector2 pos = content.anchoredPosition;
    ComputeContentSize(n);
    const Vector2 now = content.RectSize();
    content.anchoredPosition = {pos.x - (now.x - old.x) * (1 - content.pivot.x),
                                pos.y - (now.y - old.y) * (1 - content.pivot.y)};
    LoadVisibleCells(_scrollRect->GetNormalizedPosition(), true);
}

void UITableView::PrependData() {
    IUITableViewDataSource& source = RequireDataSource();
    int added = source.NumberOfCellsInTableView(*this) - static_cast<int>(_holders.size());
    if (added < 0)
        throw std::runtime_error("PrependData() can not be called if number of cells is decreased.");
    for (int i = 0; i < added; ++i)
        _holders.insert(_holders.begin(), std::make_shared<UITableViewCellHolder>());
    if (added > 0) {
        _swapper.clear();
        for (auto& entry : _loadedHolders)
            _swapper.push_back(entry.first);
        for (auto it = _swapper.rbegin(); it != _swapper.rend(); ++it) {
            auto node = _loadedHolders.extract(*it);
            node.key() = *it + added;
            _loadedHolders.insert(std::move(node));
        }
        _swapper.clear();
    }
    engine::RectTransform& content = *_content;
    const Vector2 old = content.RectSize();
    const Vector2 pos = content.anchoredPosition;
    ComputeContentSize(static_cast<int>(_holders.size()));
    const Vector2 now = content.RectSize();
    content.anchoredPosition = {pos.x + (now.x - old.x) * content.pivot.x,
                                pos.y + (now.y - old.y) * content.pivot.y};
    LoadVisibleCells(_scrollRect->GetNormalizedPosition(), true);
}

// ---- maintenance ----

void UITableView::RefreshAllLoadedCells() {
    IUITableViewDelegate* d = delegate_.Get();
    if (!d) return;
    std::vector<int> indices;
    for (auto& entry : _loadedHolders)
        indices.push_back(entry.first);
    for (int index : indices)
        d->CellAtIndexInTableViewWillAppear(*this, index);
}

void UITableView::DestroyCachedReusableCells() {
    for (auto& [key, queue] : _reusableCellQueues) {
        while (!queue.empty()) {
            UITableViewCell* cell = queue.front().Get();
            queue.pop_front();
            if (cell) engine::Object::Destroy(&cell->GetGameObject());
        }
    }
}

} // namespace UIKit
