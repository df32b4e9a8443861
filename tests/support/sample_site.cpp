#include "support/sample_site.h"

#include "../../tools/sample-site/sample_site_process.h"
#include "platform/http_route.h"
#include "support/test_certificates.h"

void route_catalogue_host(int loopback_port) {
    http_route_clear();
    if (loopback_port <= 0) return;
    const std::string host = FLORVANE_CATALOGUE_HOST;
    const auto colon = host.rfind(':');
    http_route_add(host.substr(0, colon), colon == std::string::npos ? 443 : std::stoi(host.substr(colon + 1)),
                   loopback_port);
}

SampleSite::SampleSite(std::vector<std::string> options) {
    const TestCertificates& files = test_certificates();
    trust_test_ca(true);
    process_ = std::make_unique<SampleSiteProcess>(files.cert_file, files.key_file, std::move(options));
    route_catalogue_host(process_->port());
}

SampleSite::~SampleSite() { route_catalogue_host(0); }

int SampleSite::port() const { return process_->port(); }

void SampleSite::stop() { process_->stop(); }

std::vector<RecordedRequest> SampleSite::requests() const {
    std::vector<RecordedRequest> requests;
    for (const std::string& raw : process_->raw_requests()) requests.push_back(parse_raw_request(raw));
    return requests;
}
