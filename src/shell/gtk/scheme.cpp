/*
 * Answers WebKit's requests for the application scheme out of the embedded asset table.
 * Registration hands the table to the default web context as callback data; each request is then
 * matched by host, looked up by path, and finished with either an error or a stream over the
 * asset's bytes. The context gets a bare pointer and no destroy function, so the table must
 * outlive every request.
 */
#include "shell/gtk/scheme.hpp"

#include <webkit2/webkit2.h>

#include <string>

#include "base/app_origin.hpp"

namespace torvane::shell::gtk {

namespace {

void answer_request(WebKitURISchemeRequest* request, gpointer data) {
  const auto* table = static_cast<const EmbeddedAssetTable*>(data);
  std::string host;
  if (const char* uri = webkit_uri_scheme_request_get_uri(request)) {
    if (GUri* parsed = g_uri_parse(uri, G_URI_FLAGS_NONE, nullptr)) {
      if (const char* h = g_uri_get_host(parsed)) host = h;
      g_uri_unref(parsed);
    }
  }
  const char* path = webkit_uri_scheme_request_get_path(request);
  std::optional<ServedAsset> asset;
  // An address that does not parse leaves the host empty. A request without a path is looked up as
  // "/".
  if (host == kAppHost && table) asset = serve_asset(*table, path ? path : "/");
  if (!asset) {
    GError* e = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, e);
    g_error_free(e);
    return;
  }
  // The bytes move to the heap because WebKit may read the stream after this function has
  // returned, when the local asset is gone.
  auto* bytes = new std::string(std::move(asset->bytes));
  GInputStream* stream = g_memory_input_stream_new_from_data(
      bytes->data(), static_cast<gssize>(bytes->size()),
      [](gpointer) {});  // freed with the holder below
  // Ties the string to the stream's lifetime: it is deleted when the last reference to the stream
  // goes, not when this function ends.
  g_object_set_data_full(G_OBJECT(stream), "torvane-bytes", bytes,
                         [](gpointer p) { delete static_cast<std::string*>(p); });
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(bytes->size()));
  webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Gives up only this function's own references; whatever the request still holds keeps the
  // stream and its bytes alive.
  g_object_unref(response);
  g_object_unref(stream);
}

}  // namespace

void register_app_scheme(const EmbeddedAssetTable* table) {
  WebKitWebContext* ctx = webkit_web_context_get_default();
  const std::string scheme(kAppScheme);
  // The cast only fits the table into a gpointer; answer_request reads it back as const.
  webkit_web_context_register_uri_scheme(ctx, scheme.c_str(), answer_request, const_cast<EmbeddedAssetTable*>(table),
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(ctx);
  // The application's own pages are a secure context and may call the
  // loopback sidecars.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace torvane::shell::gtk
