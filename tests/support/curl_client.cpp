/*
 * Turns a CurlRequest into options on a fresh libcurl handle, performs it once and returns the
 * code, the error text, the reply lines and any body. libcurl calls back into ReadUpload for the
 * content to send, and into KeepReply and KeepBody for what arrives. The callbacks work through
 * pointers to locals of RunCurl, which must therefore live until curl_easy_perform returns.
 */
#include "support/curl_client.h"

#include <curl/curl.h>
#include <memory>

namespace qvn::test {
namespace {

struct Source {
    const std::string* content;
    std::size_t sent = 0;
};

// Hands out the content piece by piece, with sent as the position. For 10 bytes and a buffer of 4
// it returns 4, 4, 2 and then 0, which tells libcurl that the upload is complete.
std::size_t ReadUpload(char* buffer, std::size_t size, std::size_t count, void* user)
{
    auto* source = static_cast<Source*>(user);
    const std::size_t n = std::min(size * count, source->content->size() - source->sent);
    source->content->copy(buffer, n, source->sent);
    source->sent += n;
    return n;
}

// The data is not null-terminated, so its length comes from the arguments. The full size must be
// returned although the line end is stripped, since libcurl treats a smaller number as a write
// error.
std::size_t KeepReply(char* data, std::size_t size, std::size_t count, void* user)
{
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    static_cast<std::vector<std::string>*>(user)->push_back(line);
    return size * count;
}

std::size_t KeepBody(char* data, std::size_t size, std::size_t count, void* user)
{
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

} // namespace

CurlRequest LoginRequest(const std::string& url, const std::string& user, const std::string& password)
{
    CurlRequest request;
    request.url = url;
    request.user = user;
    request.password = password;
    return request;
}

CurlResult RunCurl(const CurlRequest& request)
{
    const std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    CURL* handle = curl.get();
    CurlResult result;
    char error[CURL_ERROR_SIZE] = "";
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_USERNAME, request.user.c_str());
    curl_easy_setopt(handle, CURLOPT_PASSWORD, request.password.c_str());
    curl_easy_setopt(handle, CURLOPT_ERRORBUFFER, error);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, 10L);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT, 30L);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, KeepReply);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &result.replies);
    Source source{request.upload ? &*request.upload : nullptr};
    // An upload takes precedence over fetch. With neither, NOBODY leaves just the login and the
    // quote commands.
    if (request.upload) {
        curl_easy_setopt(handle, CURLOPT_UPLOAD, 1L);
        curl_easy_setopt(handle, CURLOPT_READFUNCTION, ReadUpload);
        curl_easy_setopt(handle, CURLOPT_READDATA, &source);
        // curl_easy_setopt is variadic and converts nothing, so each number must be passed in
        // exactly the type the option expects, here curl_off_t and elsewhere long.
        curl_easy_setopt(handle, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(request.upload->size()));
    } else if (request.fetch) {
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, KeepBody);
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &result.body);
        curl_easy_setopt(handle, CURLOPT_DIRLISTONLY, request.namesOnly ? 1L : 0L);
    } else {
        curl_easy_setopt(handle, CURLOPT_NOBODY, 1L);
    }
    curl_slist* quote = nullptr;
    // libcurl keeps a pointer to this list rather than a copy, so it is freed only after the
    // transfer. With no commands it stays null, which sets no quote.
    for (const auto& command : request.quote)
        quote = curl_slist_append(quote, command.c_str());
    curl_easy_setopt(handle, CURLOPT_QUOTE, quote);
    if (request.requireTls)
        curl_easy_setopt(handle, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    if (request.tlsAtMost12)
        curl_easy_setopt(handle, CURLOPT_SSLVERSION, static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_2));
    if (!request.caFile.empty())
        curl_easy_setopt(handle, CURLOPT_CAINFO, request.caFile.c_str());
    if (!request.pinnedPublicKey.empty()) {
        curl_easy_setopt(handle, CURLOPT_PINNEDPUBLICKEY, request.pinnedPublicKey.c_str());
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 0L);
    }
    if (!request.knownHostsFile.empty())
        curl_easy_setopt(handle, CURLOPT_SSH_KNOWNHOSTS, request.knownHostsFile.c_str());
    // Restricting the login to one method means a refused key cannot fall back to the password,
    // nor a password login succeed through some other key.
    if (!request.privateKeyFile.empty()) {
        curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PUBLICKEY));
        curl_easy_setopt(handle, CURLOPT_SSH_PRIVATE_KEYFILE, request.privateKeyFile.c_str());
        curl_easy_setopt(handle, CURLOPT_SSH_PUBLIC_KEYFILE, request.publicKeyFile.c_str());
    } else if (request.url.starts_with("sftp:")) {
        curl_easy_setopt(handle, CURLOPT_SSH_AUTH_TYPES, static_cast<long>(CURLSSH_AUTH_PASSWORD));
    }
    result.code = curl_easy_perform(handle);
    result.error = error;
    curl_slist_free_all(quote);
    return result;
}

} // namespace qvn::test
