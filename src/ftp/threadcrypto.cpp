/*
 * Releases the running thread's OpenSSL state in the guard's destructor.
 */
#include "threadcrypto.h"

#include <openssl/crypto.h>

TThreadCryptoRelease::~TThreadCryptoRelease() { OPENSSL_thread_stop(); }
