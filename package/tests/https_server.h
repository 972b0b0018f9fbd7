// HTTP and HTTPS servers that the package's tests stand up in their own
// process on loopback, the HTTPS one with the test services' server
// certificate (scripts/services/start-tls.sh), and the client side's trust
// in that certificate's authority.
#pragma once

#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include "platform/tests/scratch.h"
#include "support/tests/loopback_http.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

// An HTTPS server on 127.0.0.1 with the test certificate; the handlers are
// set on Server() before Start.
class TestHttpsServer {
public:
    TestHttpsServer()
        : server_(std::make_unique<httplib::SSLServer>(ServiceEnv("ORVIK_TEST_TLS_CERT").c_str(),
                                                       ServiceEnv("ORVIK_TEST_TLS_KEY").c_str())),
          loop_(*server_)
    {
    }
    httplib::SSLServer& Server() { return *server_; }
    // On 127.0.0.1 by default; another loopback address is one that the
    // certificate does not name.
    bool Start(const char* address = "127.0.0.1")
    {
        EXPECT_TRUE(server_->is_valid()) << "the test certificate cannot be loaded";
        address_ = address;
        return server_->is_valid() && loop_.Start(0, address);
    }
    int Port() const { return loop_.Port(); }
    std::string Url(const std::string& path) const
    {
        return "https://" + address_ + ":" + std::to_string(Port()) + path;
    }

private:
    std::string address_ = "127.0.0.1";
    std::unique_ptr<httplib::SSLServer> server_;
    LoopbackHttp loop_;
};

// A plain HTTP server on 127.0.0.1.
class TestHttpServer {
public:
    TestHttpServer() : loop_(server_) {}
    httplib::Server& Server() { return server_; }
    bool Start() { return loop_.Start(); }
    int Port() const { return loop_.Port(); }
    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(Port()) + path; }

private:
    httplib::Server server_;
    LoopbackHttp loop_;
};

// The client trusts the test authority (and nothing else) for the scope.
class TrustTestAuthority {
public:
    TrustTestAuthority() : file_("SSL_CERT_FILE", ServiceEnv("ORVIK_TEST_TLS_CA").c_str()), dir_("SSL_CERT_DIR", nullptr) {}

private:
    EnvVar file_;
    EnvVar dir_;
};
