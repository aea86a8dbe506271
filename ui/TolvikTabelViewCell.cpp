#include "ui/TolvikTabelViewCell.h"

#include "engine/GameObject.h"
#include "luabind/Class.h"
#include "ui/TolvikLuaTabelViewCell.h"

void TolvikTabelViewCell::UpdateData(int cellIndex, std::shared_ptr<TolvikTableItemData> sampleData) {
    _sampleData = std::move(sampleData);
    _cellIndex = cellIndex;
    if (!adapter_ && !adapterLookedUp_) {
        adapterLookedUp_ = true;
        adapter_ = GetComponent<TolvikLuaTabelViewCell>();
    }
    TolvikLuaTabelViewCell* adapter = adapter_.Get();
    if (!adapter || !_sampleData) return;
    adapter->UpdateData(_sampleData->itemData);
    if (!_sampleData->itemCallback.IsNil() && !callbackHanded_) {
        callbackHanded_ = true;
        adapter->SetItemCallback(_sampleData->itemCallback);
    }
}

void TolvikTabelViewCell::OnClickExpandButton() {
    if (!_sampleData) return;
    _sampleData->isExpanded = !_sampleData->isExpanded;
    if (_sampleData->onExpand) _sampleData->onExpand(_cellIndex);
}

LUABIND_REGISTER(TolvikTabelViewCell) {
    luabind::Class<TolvikTableItemData>("TolvikTableItemData")
        .Constructor<>()
        .Field("text", &TolvikTableItemData::text)
        .Field("rarity", &TolvikTableItemData::rarity)
        .Field("isFavorite", &TolvikTableItemData::isFavorite)
        .Field("scalar", &TolvikTableItemData::scalar)
        .Field("spriteIndex", &TolvikTableItemData::spriteIndex)
        .Field("scalarBeforeExpand", &TolvikTableItemData::scalarBeforeExpand)
        .Field("scalarAfterExpand", &TolvikTableItemData::scalarAfterExpand)
        .Field("isExpanded", &TolvikTableItemData::isExpanded)
        .Field("itemData", &TolvikTableItemData::itemData)
        .Field("itemCallback", &TolvikTableItemData::itemCallback);
    luabind::Class<TolvikTabelViewCell>("TolvikTabelViewCell")
        .Method("UpdateData", &TolvikTabelViewCell::UpdateData)
        .Method("ClearUp", &TolvikTabelViewCell::ClearUp)
        .Method("GetExpandStatus", &TolvikTabelViewCell::GetExpandStatus)
        .Method("OnClickExpandButton", &TolvikTabelViewCell::OnClickExpandButton);
}
