/*
 * C interface to the simulated Kestrova acquisition driver family.
 *
 * A session runs the driver's service request on a thread of the library's own (the
 * driver delivers its buffers as queued events there); filled buffers wait in the
 * session until ka_next_buffer takes them. The library runs its own event loop: use it
 * from a program without a Qt application.
 *
 * Threads: every function may be called from any thread, and different sessions may be
 * used from different threads at once. On one session, ka_start, ka_stop and ka_close
 * are carried out one after the other; while a thread waits in ka_next_buffer, another
 * may call ka_stop (the buffers already filled are still handed out) or ka_close (the
 * waiting thread wakes and gets KA_ERROR). A session handle is checked at every call:
 * after ka_close, or for a pointer ka_open never returned, every function returns
 * KA_ERROR (ka_close returns nothing) and is otherwise harmless; a handle is never
 * given to a later session. Error texts are kept per thread (see ka_error_text).
 */
#ifndef KESTROVA_ACQUIRE_H
#define KESTROVA_ACQUIRE_H

#ifdef __cplusplus
extern "C" {
#endif

#if defined(__GNUC__)
#define KA_API __attribute__((visibility("default")))
#else
#define KA_API
#endif

/* Results of the functions that return an int. */
#define KA_OK 0
#define KA_ERROR (-1)     /* the request was refused or a call failed; see ka_error_text */
#define KA_TIMEOUT (-2)   /* no buffer arrived in time */
#define KA_DATA_LOST (-3) /* the driver's ring overflowed: the acquisition has stopped */

/* Sample format codes for ka_request.data_format. */
#define KA_FORMAT_INT16 8 /* 16-bit samples, the format of every simulated device */

typedef struct ka_session ka_session;

/* One acquisition request, as the simulator's code generator writes it. */
typedef struct ka_request {
    const char* driver;     /* driver name, e.g. "ZB7710" */
    int device;             /* device number within the driver */
    double sampling_rate;   /* samples per second (Hz) */
    int samples_per_buffer; /* samples in each buffer */
    int buffer_count;       /* buffers in the driver's ring (at least 2) */
    int request_mode;       /* request mode, 2 or 3 */
    int data_format;        /* sample format code handed to the driver: KA_FORMAT_INT16 */
} ka_request;

/* A new session, or NULL when it cannot be created (out of memory, no thread). */
KA_API ka_session* ka_open(void);

/* Stops the acquisition and frees the session; a thread waiting in ka_next_buffer on it
 * returns KA_ERROR. NULL is allowed; a closed or unknown session only sets the error
 * text. */
KA_API void ka_close(ka_session* session);

/* Initialises the device and starts the acquisition of `request`, ending the one the
 * session was running: KA_OK, or KA_ERROR with the reason in ka_error_text. A request
 * that is refused (by the library or by the driver) leaves a running acquisition as it
 * was. */
KA_API int ka_start(ka_session* session, const ka_request* request);

/* Waits up to `timeout_ms` for the oldest filled buffer not yet taken, copies up to
 * `count` of its samples into `volts` (volts) and its ring index into `*index` (when not
 * NULL): KA_OK, KA_TIMEOUT, or KA_DATA_LOST once the buffers taken lag a whole ring behind
 * (the buffers filled before that are still handed out first); KA_ERROR when the session
 * is closed, also while waiting. */
KA_API int ka_next_buffer(ka_session* session, int timeout_ms, float* volts, int count, int* index);

/* Stops the acquisition; harmless when none runs. */
KA_API int ka_stop(ka_session* session);

/* The text of the error of the calling thread's last call into the library ("" when it
 * succeeded), whatever the session given. Valid until the thread's next call. */
KA_API const char* ka_error_text(const ka_session* session);

#ifdef __cplusplus
}
#endif

#endif /* KESTROVA_ACQUIRE_H */
