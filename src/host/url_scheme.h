#pragma once
// A custom URL scheme served by the program (the image scheme registers one). Handlers run on a
// blocking worker; their answer goes back to the web view on the UI thread.
#include <functional>
#include <map>
#include <string>

struct SchemeRequest {
  std::string uri;
  std::string path;                            // as in the URL, still percent-encoded
  std::map<std::string, std::string> headers;  // request headers that reached us ("Range")
};

struct SchemeResponse {
  int status = 200;
  std::string mime = "application/octet-stream";
  std::string body;
  std::map<std::string, std::string> headers;
};

using SchemeHandler = std::function<SchemeResponse(const SchemeRequest&)>;
