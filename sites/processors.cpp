#include "sites/processors.h"

#include "sites/canoe.h"
#include "sites/stockwatch.h"
#include "sites/yahoo.h"

namespace korvane {

std::shared_ptr<IProcessing> CreateProcessor(std::int32_t webSite, PageServices& pages) {
  switch (webSite) {
    case vlStockwatch:
      return std::make_shared<QStockwatch>(pages);
    case vlYahoo:
      return std::make_shared<QYahoo>();
    case vlCanoe:
      return std::make_shared<QCanoe>();
    default:
      return nullptr;
  }
}

}  // namespace korvane
