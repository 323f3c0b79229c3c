#pragma once

#include <mosquitto.h>
#include <openssl/ssl.h>

#include <QString>

// The libmosquitto and OpenSSL functions that the broker's client calls, found at
// run time on its first connect: a start with MQTT off maps neither library (with
// libssl and libcrypto, 1.7 MiB of a start's resident set and a millisecond of its
// linking). The headers give the types.
struct MosquittoLibrary
{
    decltype(&mosquitto_lib_init) lib_init = nullptr;
    decltype(&mosquitto_new) new_ = nullptr;
    decltype(&mosquitto_destroy) destroy = nullptr;
    decltype(&mosquitto_int_option) int_option = nullptr;
    decltype(&mosquitto_connect_v5_callback_set) connect_v5_callback_set = nullptr;
    decltype(&mosquitto_disconnect_v5_callback_set) disconnect_v5_callback_set = nullptr;
    decltype(&mosquitto_message_v5_callback_set) message_v5_callback_set = nullptr;
    decltype(&mosquitto_log_callback_set) log_callback_set = nullptr;
    decltype(&mosquitto_subscribe_v5_callback_set) subscribe_v5_callback_set = nullptr;
    decltype(&mosquitto_publish_v5_callback_set) publish_v5_callback_set = nullptr;
    decltype(&mosquitto_username_pw_set) username_pw_set = nullptr;
    decltype(&mosquitto_tls_set) tls_set = nullptr;
    decltype(&mosquitto_tls_opts_set) tls_opts_set = nullptr;
    decltype(&mosquitto_tls_insecure_set) tls_insecure_set = nullptr;
    decltype(&mosquitto_will_set) will_set = nullptr;
    decltype(&mosquitto_connect_bind_async) connect_bind_async = nullptr;
    decltype(&mosquitto_disconnect) disconnect = nullptr;
    decltype(&mosquitto_socket) socket = nullptr;
    decltype(&mosquitto_ssl_get) ssl_get = nullptr;
    decltype(&mosquitto_want_write) want_write = nullptr;
    decltype(&mosquitto_loop_read) loop_read = nullptr;
    decltype(&mosquitto_loop_write) loop_write = nullptr;
    decltype(&mosquitto_loop_misc) loop_misc = nullptr;
    decltype(&mosquitto_publish_v5) publish_v5 = nullptr;
    decltype(&mosquitto_subscribe_v5) subscribe_v5 = nullptr;
    decltype(&mosquitto_property_add_binary) property_add_binary = nullptr;
    decltype(&mosquitto_property_add_int32) property_add_int32 = nullptr;
    decltype(&mosquitto_property_free_all) property_free_all = nullptr;
    decltype(&mosquitto_property_read_string) property_read_string = nullptr;
    decltype(&mosquitto_property_read_binary) property_read_binary = nullptr;
    decltype(&mosquitto_strerror) strerror = nullptr;
    decltype(&mosquitto_connack_string) connack_string = nullptr;
    decltype(&mosquitto_reason_string) reason_string = nullptr;
    // Why OpenSSL refused the broker's certificate.
    decltype(&SSL_get_ex_data) SSL_get_ex_data_ = nullptr;
    decltype(&SSL_set_ex_data) SSL_set_ex_data_ = nullptr;
    decltype(&SSL_get_verify_result) SSL_get_verify_result_ = nullptr;
    decltype(&SSL_set_info_callback) SSL_set_info_callback_ = nullptr;
    decltype(&X509_verify_cert_error_string) X509_verify_cert_error_string_ = nullptr;

    // The libraries, loaded and initialised once for the run; null, with the reason
    // in *error, when one or a function is missing.
    static const MosquittoLibrary *get(QString *error);
    // Null until get() has succeeded.
    static const MosquittoLibrary *loaded();

    // Another file to load instead of libmosquitto, before the first get().
    static void setFileNameForTesting(const QString &fileName);
};
