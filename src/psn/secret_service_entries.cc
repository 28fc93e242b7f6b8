/*
 * Implements CredentialEntries over libsecret: each entry is a password item of one schema, found
 * by its "service" and "entry" attributes. read, write and erase use the blocking libsecret calls
 * and turn a GError into an io_error carrying its message. secret_service_entries hands out a new
 * instance, over which CredentialStore spreads the stored text.
 */
#include <libsecret/secret.h>

#include "psn/secret_store.h"

namespace {

const SecretSchema* credential_schema() {
  // The schema name with two string attributes; the null-named attribute ends the list and the
  // remaining fields are zeroed.
  static const SecretSchema schema = {"app.orrelin.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"entry", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

std::string take_error(GError* error) {
  // Copies the message, then frees the GError; with no error or no message a fixed
  // keyring-unreachable text is used.
  std::string text = error && error->message ? error->message : "Schlüsselbund nicht erreichbar";
  if (error) g_error_free(error);
  return text;
}

class SecretServiceEntries final : public CredentialEntries {
 public:
  AppResult<std::optional<std::string>> read(const std::string& service, const std::string& entry) override {
    GError* error = nullptr;
    gchar* secret = secret_password_lookup_sync(credential_schema(), nullptr, &error, "service", service.c_str(),
                                                "entry", entry.c_str(), nullptr);
    // An error wins over any returned secret, which is freed first. No error and no secret means
    // no entry, reported as an empty optional, not a failure.
    if (error) {
      if (secret) secret_password_free(secret);
      return io_error(take_error(error));
    }
    if (!secret) return std::optional<std::string>();
    // The text is copied before secret_password_free clears and frees libsecret's buffer.
    std::string text(secret);
    secret_password_free(secret);
    return std::optional<std::string>(std::move(text));
  }

  AppResult<void> write(const std::string& service, const std::string& entry, const std::string& text) override {
    GError* error = nullptr;
    const std::string label = "Quellarc " + service + " " + entry;
    const gboolean ok =
        secret_password_store_sync(credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), text.c_str(), nullptr,
                                   &error, "service", service.c_str(), "entry", entry.c_str(), nullptr);
    // A false result without a GError still fails, with the fallback text.
    if (!ok || error) return io_error(take_error(error));
    return {};
  }

  AppResult<bool> erase(const std::string& service, const std::string& entry) override {
    GError* error = nullptr;
    const gboolean removed = secret_password_clear_sync(credential_schema(), nullptr, &error, "service",
                                                        service.c_str(), "entry", entry.c_str(), nullptr);
    if (error) return io_error(take_error(error));
    // removed tells whether a matching item existed; a missing entry is no error.
    return removed != FALSE;
  }
};

}  // namespace

std::shared_ptr<CredentialEntries> secret_service_entries() { return std::make_shared<SecretServiceEntries>(); }
