// The sample catalogue site for end-to-end tests: the real program (tools/sample-site) on a
// free loopback port with the test certificates, and the catalogue host of the build routed
// to it, so the program's addresses and Host header stay as shipped.
#pragma once

#include "support/recorded_request.h"

#include <memory>
#include <string>
#include <vector>

class SampleSiteProcess;

// Sends connections for the catalogue host of the build to 127.0.0.1:loopback_port, in place
// of any route before; 0 removes the route.
void route_catalogue_host(int loopback_port);

class SampleSite {
public:
    // options go to the site's command line (--page-size N, --generated N).
    explicit SampleSite(std::vector<std::string> options = {});
    ~SampleSite();  // stops the site and removes the route
    SampleSite(const SampleSite&) = delete;
    SampleSite& operator=(const SampleSite&) = delete;

    int port() const;
    // Ends the site while the route stays: requests for the catalogue host are refused.
    void stop();
    // Every request the site received, header lines in the order they came.
    std::vector<RecordedRequest> requests() const;

private:
    std::unique_ptr<SampleSiteProcess> process_;
};
