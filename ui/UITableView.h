// UIKit::UITableView: a virtualised list or grid on a scroll area.
//
// The table keeps one record per cell index (size, margins, position along the scroll axis), sizes
// the scroll area's content to the total extent, and keeps a cell alive only for the indices in
// view. Cells that scroll out go back to a reuse queue keyed by their reuse identifier (or are
// destroyed, or stay, by their life cycle); cells that scroll in are asked from the data source.
//
//   table->SetDataSource(source);        // source answers counts, sizes and cells
//   table->ReloadData();                 // lay out at the current scroll position
//   table->ScrollToCellAtIndex(20, 0.3f, [] { ... });   // move there over 0.3 s of game time
//
// Every failure is an exception raised to the caller (std::runtime_error for the plain ones,
// IndexOutOfRangeException, ArgumentOutOfRangeException, std::invalid_argument); the table logs
// nothing and catches nothing. Main thread only.
#pragma once

#include "engine/Engine.h"
#include "engine/RectTransform.h"
#include "engine/ScrollRect.h"
#include "engine/UIBehaviour.h"
#include "ui/UITableViewCell.h"
#include "ui/UITableViewErrors.h"
#include "ui/UITableViewInterfaces.h"

#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace UIKit {

class UITableView : public engine::UIBehaviour {
    ENGINE_OBJECT(UITableView, "UIKit.UITableView", engine::UIBehaviour)
public:
    static constexpr float DEFAULT_REACHABLE_EDGE_TOLERANCE = 0.1f;
    static void DeclareFields(engine::FieldList<UITableView>& fields);

    // One record per cell index. All indices of one grid row carry the same values.
    class UITableViewCellHolder {
    public:
        engine::Ref<UITableViewCell> loadedCell;
        float scalar = 0;
        float upperMargin = 0;
        float lowerMargin = 0;
        // From the content's leading edge to the start of the row's cells (after the upper margin).
        float position = 0;
    };

    // An inclusive range of indices; empty when to < from.
    struct Range {
        int from = 0;
        int to = -1;
    };

    // The live cells, walked anew on every begin(); the table must not change during a walk.
    class LoadedCells {
    public:
        class iterator {
        public:
            using Inner = std::map<int, std::shared_ptr<UITableViewCellHolder>>::const_iterator;
            explicit iterator(Inner it) : it_(it) {}
            UITableViewCell* operator*() const { return it_->second->loadedCell.Get(); }
            iterator& operator++() {
                ++it_;
                return *this;
            }
            friend bool operator==(const iterator&, const iterator&) = default;

        private:
            Inner it_;
        };
        explicit LoadedCells(const UITableView& table) : table_(&table) {}
        iterator begin() const { return iterator(table_->_loadedHolders.begin()); }
        iterator end() const { return iterator(table_->_loadedHolders.end()); }

    private:
        const UITableView* table_;
    };

    // Implementers are referenced, not owned; one that is an engine object reads as none once it
    // has been destroyed.
    IUITableViewDataSource* GetDataSource() const { return dataSource_.Get(); }
    void SetDataSource(IUITableViewDataSource* value) { dataSource_.Set(value); }
    IUITableViewMargin* GetMarginDataSource() const { return marginDataSource_.Get(); }
    void SetMarginDataSource(IUITableViewMargin* value) { marginDataSource_.Set(value); }
    IUITableViewDelegate* GetDelegate() const { return delegate_.Get(); }
    void SetDelegate(IUITableViewDelegate* value) { delegate_.Set(value); }
    IUITableViewReachable* GetReachable() const { return reachable_.Get(); }
    void SetReachable(IUITableViewReachable* value) { reachable_.Set(value); }

    engine::ScrollRect* GetScrollRect() const { return _scrollRect.Get(); }
    UITableViewDirection GetDirection() const { return _direction; }
    void SetDirection(UITableViewDirection value);
    bool GetIgnoreCellLifeCycle() const { return _ignoreCellLifeCycle; }
    void SetIgnoreCellLifeCycle(bool value);

    int tableViewTag = 0;

    // Full reload at the current scroll position, or with a jump to `startIndex`.
    void ReloadData();
    void ReloadData(int startIndex);
    void UnloadData();
    // Recomputes sizes and positions for an unchanged count and re-places the live cells.
    void RearrangeData();
    // New cells were added at the end / before index 0; the cells in view stay where they are.
    void AppendData();
    void PrependData();

    template <class T>
    T* ReuseOrCreateCell(T* cellTemplate, UITableViewCellLifeCycle lifeCycle, bool isAutoResize);
    template <class T>
    T* GetLoadedCell(int index) const;

    void ScrollToCellAtIndex(int index) { ScrollToCellAtIndex(index, false); }
    void ScrollToCellAtIndex(int index, bool withUpperMargin);
    void ScrollToCellAtIndex(int index, float time, std::function<void()> onScrollingFinished) {
        ScrollToCellAtIndex(index, time, false, std::move(onScrollingFinished));
    }
    void ScrollToCellAtIndex(int index, float time, bool withUpperMargin,
                             std::function<void()> onScrollingFinished);
    engine::Vector2 GetNormalizedPositionOfCellAtIndex(int index, bool withUpperMargin) const;

    LoadedCells GetAllLoadedCells() const { return LoadedCells(*this); }
    // Sends CellAtIndexInTableViewWillAppear again for every live cell.
    void RefreshAllLoadedCells();
    // Destroys every pooled cell; the queues stay, empty.
    void DestroyCachedReusableCells();

    // Read access for tests and tools.
    int HolderCount() const { return static_cast<int>(_holders.size()); }
    const UITableViewCellHolder& Holder(int index) const { return *_holders.at(static_cast<size_t>(index)); }
    int LoadedCount() const { return static_cast<int>(_loadedHolders.size()); }
    bool IsLoaded(int index) const { return _loadedHolders.count(index) != 0; }
    Range VisibleRange(engine::Vector2 normalizedPosition) const;
    engine::Transform* CellsPool() const { return _cellsPool.Get(); }
    engine::RectTransform* Content() const { return _content.Get(); }
    bool IsReachingTopmostOrRightmost() const { return _isReachingTopmostOrRightmost; }
    bool IsReachingBottommostOrLeftmost() const { return _isReachingBottommostOrLeftmost; }
    bool IsAutoScrolling() const { return static_cast<bool>(_autoScroll); }

    // Scene-set parts; unset ones are taken from the scroll area in the creation callback.
    engine::Ref<engine::ScrollRect> _scrollRect;
    engine::Ref<engine::RectTransform> _viewport;
    engine::Ref<engine::RectTransform> _content;
    UITableViewDirection _direction = UITableViewDirection::TopToBottom;
    bool _ignoreCellLifeCycle = false;

protected:
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

private:
    template <class I>
    class Peer {
    public:
        I* Get() const {
            if (objectId_ != 0 && !engine::ObjectDB::IsAlive(objectId_)) return nullptr;
            return ptr_;
        }
        void Set(I* value) {
            ptr_ = value;
            auto* object = dynamic_cast<engine::Object*>(value);
            objectId_ = object ? object->GetInstanceID() : 0;
        }

    private:
        I* ptr_ = nullptr;
        engine::InstanceId objectId_ = 0;
    };

    IUITableViewDataSource& RequireDataSource() const;
    void ReloadData(std::optional<int> startIndex);
    void ValidateContent() const;
    void OnScroll(engine::Vector2 normalizedPosition);
    void ComputeContentSize(int count);
    int FindIndex(float value) const;
    void LoadVisibleCells(engine::Vector2 normalizedPosition, bool replace);
    void UnloadCell(int index);
    void UnloadAllCells();
    void PlaceCell(int index);
    struct EdgeStatus {
        bool atStart = false, atEnd = false;
    };
    EdgeStatus ComputeEdgeStatus(engine::Vector2 normalizedPosition);
    void DetectEdges(engine::Vector2 normalizedPosition);
    engine::Routine AutoScroll(int index, float time, bool withUpperMargin,
                               std::function<void()> onScrollingFinished);
    [[noreturn]] static void ThrowNotTypeOf(int index, const std::string& typeName);

    Peer<IUITableViewDataSource> dataSource_;
    Peer<IUITableViewMargin> marginDataSource_;
    Peer<IUITableViewDelegate> delegate_;
    Peer<IUITableViewReachable> reachable_;
    int _numberOfCellsAtRowOrColumn = 1;
    UIGridViewAlignment _alignment = UIGridViewAlignment::RightOrTop;
    std::vector<std::shared_ptr<UITableViewCellHolder>> _holders;
    std::map<std::string, std::deque<engine::Ref<UITableViewCell>>> _reusableCellQueues;
    std::map<int, std::shared_ptr<UITableViewCellHolder>> _loadedHolders;
    std::vector<int> _swapper;
    engine::Ref<engine::Transform> _cellsPool;
    engine::RoutineHandle _autoScroll;
    bool _isReloaded = false;
    engine::Vector2 _normalizedPositionWhenReloaded;
    bool _isReachingBottommostOrLeftmost = false;
    bool _isReachingTopmostOrRightmost = false;
    int scrollListener_ = 0;
};

template <class T>
T* UITableView::ReuseOrCreateCell(T* cellTemplate, UITableViewCellLifeCycle lifeCycle, bool isAutoResize) {
    if (!cellTemplate) throw engine::NullObjectError();
    const std::string key = cellTemplate->GetType().FullName();
    if (lifeCycle != UITableViewCellLifeCycle::DestroyWhenDisappeared) {
        auto queue = _reusableCellQueues.find(key);
        if (queue == _reusableCellQueues.end()) {
            _reusableCellQueues.emplace(key, std::deque<engine::Ref<UITableViewCell>>{});
        } else {
            // A pooled cell destroyed from outside is dropped rather than handed out.
            while (!queue->second.empty()) {
                UITableViewCell* pooled = queue->second.front().Get();
                queue->second.pop_front();
                if (pooled) return engine::Cast<T>(pooled);
            }
        }
    }
    engine::GameObject* copy = engine::Instantiate(cellTemplate->GetGameObject());
    T* cell = engine::Cast<T>(copy->GetComponent(cellTemplate->GetType()));
    if (!cell || !cell->rectTransform) {
        // A template without a UI rectangle gives a cell that cannot be placed: the clone goes
        // rather than staying behind at the scene root on every attempt.
        engine::Object::Destroy(copy);
        throw engine::NullObjectError();
    }
    cell->reuseIdentifier = key;
    cell->isAutoResize = isAutoResize;
    cell->lifeCycle = lifeCycle;
    return cell;
}

template <class T>
T* UITableView::GetLoadedCell(int index) const {
    if (index < 0 || index > static_cast<int>(_holders.size()) - 1)
        throw IndexOutOfRangeException("Index is less than 0 or more than count of cells.");
    auto it = _loadedHolders.find(index);
    if (it == _loadedHolders.end()) return nullptr;
    T* cell = engine::Cast<T>(it->second->loadedCell.Get());
    if (!cell) ThrowNotTypeOf(index, T::StaticType().FullName());
    return cell;
}

} // namespace UIKit
