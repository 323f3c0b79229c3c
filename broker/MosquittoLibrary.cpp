/*
 * Fills a table of function pointers from libmosquitto, libssl and libcrypto at run time. The
 * first get() loads the three libraries, looks up the functions and initialises libmosquitto, all
 * under a once flag; the outcome, good or bad, is kept for the rest of the run. After a success
 * get() also publishes the table through an atomic pointer, which loaded() reads without loading
 * anything. A test's file name has to be set before that first get(), since it is not looked at
 * again.
 */
#include "broker/MosquittoLibrary.h"

#include <QLibrary>

#include <atomic>
#include <mutex>
#include <type_traits>

namespace {

struct Loaded
{
    MosquittoLibrary api;
    QString error;
    bool ok = false;
};

QString &testFileName()
{
    static QString name;
    return name;
}

// The sonames of the libraries the package depends on.
bool load(MosquittoLibrary &api, QString &error)
{
    // A QLibrary that goes out of scope leaves its library mapped, so the pointers taken below
    // stay valid after these locals are gone.
    QLibrary mosquitto(QStringLiteral("mosquitto"), 1);
    if (!testFileName().isEmpty())
        mosquitto.setFileName(testFileName());
    QLibrary ssl(QStringLiteral("ssl"), 3);
    QLibrary crypto(QStringLiteral("crypto"), 3);
    for (QLibrary *library : {&mosquitto, &ssl, &crypto}) {
        if (!library->load()) {
            error = QStringLiteral("the MQTT library did not load: %1").arg(library->errorString());
            return false;
        }
    }
    QString missing;
    // The cast takes the field's type from the header's declaration; nothing compares it with the
    // library at run time. Only the first missing name is kept, for the error text, and the lookup
    // goes on through the rest.
    const auto resolve = [&](QLibrary &library, auto &function, const char *name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(library.resolve(name));
        if (!function && missing.isEmpty())
            missing = QLatin1String(name);
    };
#define QUORVEL_MOSQUITTO(field) resolve(mosquitto, api.field, "mosquitto_" #field)
    QUORVEL_MOSQUITTO(lib_init);
    resolve(mosquitto, api.new_, "mosquitto_new");
    QUORVEL_MOSQUITTO(destroy);
    QUORVEL_MOSQUITTO(int_option);
    QUORVEL_MOSQUITTO(connect_v5_callback_set);
    QUORVEL_MOSQUITTO(disconnect_v5_callback_set);
    QUORVEL_MOSQUITTO(message_v5_callback_set);
    QUORVEL_MOSQUITTO(log_callback_set);
    QUORVEL_MOSQUITTO(subscribe_v5_callback_set);
    QUORVEL_MOSQUITTO(publish_v5_callback_set);
    QUORVEL_MOSQUITTO(username_pw_set);
    QUORVEL_MOSQUITTO(tls_set);
    QUORVEL_MOSQUITTO(tls_opts_set);
    QUORVEL_MOSQUITTO(tls_insecure_set);
    QUORVEL_MOSQUITTO(will_set);
    QUORVEL_MOSQUITTO(connect_bind_async);
    QUORVEL_MOSQUITTO(disconnect);
    QUORVEL_MOSQUITTO(socket);
    QUORVEL_MOSQUITTO(ssl_get);
    QUORVEL_MOSQUITTO(want_write);
    QUORVEL_MOSQUITTO(loop_read);
    QUORVEL_MOSQUITTO(loop_write);
    QUORVEL_MOSQUITTO(loop_misc);
    QUORVEL_MOSQUITTO(publish_v5);
    QUORVEL_MOSQUITTO(subscribe_v5);
    QUORVEL_MOSQUITTO(property_add_binary);
    QUORVEL_MOSQUITTO(property_add_int32);
    QUORVEL_MOSQUITTO(property_free_all);
    QUORVEL_MOSQUITTO(property_read_string);
    QUORVEL_MOSQUITTO(property_read_binary);
    QUORVEL_MOSQUITTO(strerror);
    QUORVEL_MOSQUITTO(connack_string);
    QUORVEL_MOSQUITTO(reason_string);
#undef QUORVEL_MOSQUITTO
    resolve(ssl, api.SSL_get_ex_data_, "SSL_get_ex_data");
    resolve(ssl, api.SSL_set_ex_data_, "SSL_set_ex_data");
    resolve(ssl, api.SSL_get_verify_result_, "SSL_get_verify_result");
    resolve(ssl, api.SSL_set_info_callback_, "SSL_set_info_callback");
    resolve(crypto, api.X509_verify_cert_error_string_, "X509_verify_cert_error_string");
    if (!missing.isEmpty()) {
        error = QStringLiteral("the MQTT library has no %1 (libmosquitto 1.6 or later is needed)").arg(missing);
        return false;
    }
    // Loaded for the rest of the run: its objects and callbacks outlive any client.
    api.lib_init();
    return true;
}

Loaded &once()
{
    static Loaded loaded;
    static std::once_flag flag;
    // load() reports failure by its result, not by throwing, so the flag is spent either way: a
    // failed load is not tried again, and a later get() gives the same error.
    std::call_once(flag, [] { loaded.ok = load(loaded.api, loaded.error); });
    return loaded;
}

std::atomic<const MosquittoLibrary *> ready{nullptr};

} // namespace

const MosquittoLibrary *MosquittoLibrary::get(QString *error)
{
    Loaded &l = once();
    if (!l.ok) {
        if (error)
            *error = l.error;
        return nullptr;
    }
    // Stored only after a success, so loaded() cannot hand out the half-filled table of a failed
    // load.
    ready.store(&l.api);
    return &l.api;
}

void MosquittoLibrary::setFileNameForTesting(const QString &fileName)
{
    testFileName() = fileName;
}

const MosquittoLibrary *MosquittoLibrary::loaded()
{
    return ready.load();
}
