#include "app/shell/CYSpotlightIndexer.h"

#include "app/settings/CYCommonSettings.h"
#include "app/shell/CYAppIdentity.h"
#include "foundation/ZClassFactory.h"
#include "foundation/ZResourceLoader.h"
#include "foundation/ZStringUTF8.h"
#include "platform/UIKit/UIPerform.h"

namespace {

constexpr char kReindexSelector[] = "reindex";

std::string utf8(const ZString* text) { return text ? zUTF8(text) : std::string(); }

std::string thumbnailURL(const std::string& name) {
  static const ZSmartPtr<ZResourceLoader> loader = ZClassFactory::shared()->createInstanceOf<ZResourceLoader>();
  const ZSmartPtr<ZString> path = loader ? loader->pathForResource(zString(name).get()) : nullptr;
  return path ? "file://" + zUTF8(path.get()) : std::string();
}

// Carries a completion of the index to the main loop, where it reaches the
// indexer only while it lives.
template <class Call>
CSSearchableIndex::Completion onMainLoop(CYSpotlightIndexer* indexer, Call call) {
  const UIWeakPtr<CYSpotlightIndexer> weak(indexer);
  return [weak, call](int32_t error) {
    uiRunAfterDelay(0, [weak, call, error] {
      if (const ZSmartPtr<CYSpotlightIndexer> strong = weak.lock()) call(strong.get(), error);
    });
  };
}

}  // namespace

ZSmartPtr<CYSpotlightIndexer> CYSpotlightIndexer::create(CYServerList* serverList) {
  return ZSmartPtr<CYSpotlightIndexer>(new CYSpotlightIndexer(serverList));
}

CYSpotlightIndexer::~CYSpotlightIndexer() { uiCancelPreviousPerformRequests(this); }

bool CYSpotlightIndexer::isIndexingAvailable() const {
  const ZSmartPtr<CSSearchableIndex> index = CSSearchableIndex::defaultSearchableIndex();
  return index && index->isIndexingAvailable();
}

void CYSpotlightIndexer::scheduleReindex() {
  if (!isIndexingAvailable()) return;
  m_needsIndexing = true;
  uiCancelPreviousPerformRequests(this, kReindexSelector);
  uiPerformAfterDelay(this, kReindexSelector, kReindexDelay, [](CYSpotlightIndexer* self) { self->reindex(); });
}

std::string CYSpotlightIndexer::thumbnailNameForOS(const std::string& osName) {
  if (osName == "windows") return "icon_calyra_search_win.png";
  if (osName == "macosx") return "icon_calyra_search_apple.png";
  if (osName == "linux") return "icon_calyra_search_linux.png";
  return "icon_calyra_search_unknown.png";
}

std::vector<CSSearchableItem> CYSpotlightIndexer::buildItems() const {
  std::vector<CSSearchableItem> items;
  const ZSmartPtr<ZMutableArray> servers = m_serverList ? m_serverList->servers() : nullptr;
  const uint64_t count = servers ? servers->count() : 0;
  for (uint64_t i = 0; i < count; ++i) {
    auto* computer = zCastBorrowed<CYCommonSettings>(servers->objectAtIndexNoRetain(i));
    if (!computer) continue;
    CSSearchableItem item;
    item.uniqueIdentifier = utf8(computer->serverUid().get());
    item.attributeSet.contentType = cyStoredComputerContentType();
    item.attributeSet.title = utf8(computer->name().get());
    item.attributeSet.contentDescription =
        utf8(computer->protocolSummaryText().get()) + ", " + utf8(computer->agentAddressText().get());
    item.attributeSet.thumbnailURL = thumbnailURL(thumbnailNameForOS(utf8(computer->osName().get())));
    item.attributeSet.creator = "Calyra";
    items.push_back(std::move(item));
  }
  return items;
}

void CYSpotlightIndexer::reindex() {
  std::vector<CSSearchableItem> items = buildItems();
  m_needsIndexing = false;
  const ZSmartPtr<CSSearchableIndex> index = CSSearchableIndex::defaultSearchableIndex();
  if (!index) return;
  index->deleteAllSearchableItems(onMainLoop(this, [items = std::move(items)](CYSpotlightIndexer* self, int32_t error) {
    if (error != 0) {
      self->scheduleReindex();
      return;
    }
    self->indexItems(items);
  }));
}

void CYSpotlightIndexer::indexItems(std::vector<CSSearchableItem> items) {
  const ZSmartPtr<CSSearchableIndex> index = CSSearchableIndex::defaultSearchableIndex();
  if (!index) return;
  index->indexSearchableItems(
      std::move(items), onMainLoop(this, [](CYSpotlightIndexer* self, int32_t error) { self->finishRun(error); }));
}

void CYSpotlightIndexer::finishRun(int32_t error) {
  if (error != 0 || m_needsIndexing) scheduleReindex();
}
