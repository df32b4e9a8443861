#include "support/sample_site.h"

#include "../../tools/sample-site/sample_site_process.h"
#include "platform/http_route.h"
#include "support/test_certificates.h"

namespace {

// The request line, header lines and body of a request as it came over the wire.
RecordedRequest parse_request(const std::string& raw) {
    RecordedRequest request;
    const auto head_end = raw.find("\r\n\r\n");
    const std::string head = raw.substr(0, head_end);
    request.body = head_end == std::string::npos ? "" : raw.substr(head_end + 4);
    std::size_t start = 0;
    for (bool first = true; start < head.size(); first = false) {
        auto end = head.find("\r\n", start);
        if (end == std::string::npos) end = head.size();
        const std::string line = head.substr(start, end - start);
        if (!first) {
            request.header_lines.push_back(line);
        } else {
            const auto space = line.find(' ');
            request.method = line.substr(0, space);
            request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
        }
        start = end + 2;
    }
    return request;
}

}  // namespace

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
    for (const std::string& raw : process_->raw_requests()) requests.push_back(parse_request(raw));
    return requests;
}
