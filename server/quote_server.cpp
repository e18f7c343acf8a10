#include "server/quote_server.h"

#include <utility>

#include "server/quote_table.h"

namespace korvane {

QuoteServer::QuoteServer(QuoteServerEvents& host, const DownloadWindowFactory& createWindow,
                         ProcessorFactory createProcessor)
    : host_(host), createProcessor_(std::move(createProcessor)), mFormInet(createWindow(*this)) {
  gWebSite = kNoWebSite;
}

QuoteServer::~QuoteServer() {
  mFormInet->Release();
  mFormInet.reset();
  gProcessor.reset();
}

void QuoteServer::SetWebSite(std::int32_t webSite) {
  if (webSite == gWebSite) return;
  // Creating the processor writes its profile before the old one goes.
  if (std::shared_ptr<IProcessing> processor = createProcessor_(webSite)) {
    gProcessor = std::move(processor);
  }
}

void QuoteServer::StartDownload(const Variant& vSymbols) {
  mFormInet->StartDownload(vSymbols);
}

void QuoteServer::CancelDownload() {
  mFormInet->CancelDownload();
}

void QuoteServer::ShowOriginal() {
  mFormInet->ShowOriginal();
}

void QuoteServer::StatusChange(const std::string& txtStatus) {
  host_.StatusChange(txtStatus);
}

void QuoteServer::DownloadComplete(const std::string& strQuotes) {
  SkipOnError([&] {
    // Held for the call: a host handler may choose another site meanwhile.
    std::shared_ptr<IProcessing> processor = gProcessor;
    if (!processor) Raise(ErrorKind::kInvalidArgument, "a reply to process, but no site chosen");
    std::string reply = strQuotes;
    ProcessReply(*processor, reply);
  });
  SkipOnError([&] {
    if (gQuotes.IsNull()) {
      host_.StatusChange("No quotes downloaded.");
    } else {
      host_.DownloadComplete(gQuotes);
    }
  });
}

void QuoteServer::DownloadAllDone() {
  host_.DownloadAllDone();
}

}  // namespace korvane
