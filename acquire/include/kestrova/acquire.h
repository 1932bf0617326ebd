/*
 * C interface to the simulated Kestrova acquisition driver family.
 *
 * A session runs the driver's service request on a thread of the library's own (the
 * driver delivers its buffers as queued events there); filled buffers wait in the
 * session until ka_next_buffer takes them. Every function may be called from any one
 * thread of the program; a session must not be used from two threads at once.
 * The library runs its own event loop: use it from a program without a Qt application.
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

typedef struct ka_session ka_session;

/* One acquisition request, as the simulator's code generator writes it. */
typedef struct ka_request {
    const char* driver;     /* driver name, e.g. "ZB7710" */
    int device;             /* device number within the driver */
    double sampling_rate;   /* samples per second (Hz) */
    int samples_per_buffer; /* samples in each buffer */
    int buffer_count;       /* buffers in the driver's ring (at least 2) */
    int request_mode;       /* request mode, 2 or 3 */
    int data_format;        /* sample format code handed to the driver */
} ka_request;

/* A new session, or NULL when it cannot be created (out of memory, no thread). */
KA_API ka_session* ka_open(void);

/* Stops the acquisition and frees the session. NULL is allowed. */
KA_API void ka_close(ka_session* session);

/* Initialises the device and starts the acquisition of `request`: KA_OK, or KA_ERROR with
 * the driver's reason in ka_error_text. */
KA_API int ka_start(ka_session* session, const ka_request* request);

/* Waits up to `timeout_ms` for the oldest filled buffer not yet taken, copies up to
 * `count` of its samples into `volts` (volts) and its ring index into `*index` (when not
 * NULL): KA_OK, KA_TIMEOUT, or KA_DATA_LOST once the buffers taken lag a whole ring behind
 * (the buffers filled before that are still handed out first). */
KA_API int ka_next_buffer(ka_session* session, int timeout_ms, float* volts, int count, int* index);

/* Stops the acquisition; harmless when none runs. */
KA_API int ka_stop(ka_session* session);

/* The text of the session's last error ("" when there was none). Valid until the next
 * call on the session. */
KA_API const char* ka_error_text(const ka_session* session);

#ifdef __cplusplus
}
#endif

#endif /* KESTROVA_ACQUIRE_H */
