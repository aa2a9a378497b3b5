/*
 * The C interface of the Quillnet chat core, as a host program sees it.
 *
 * Memory: every function but chat_json_length returns a block allocated with
 * malloc, owned by the caller and released with free. Texts are NUL-terminated
 * and JSON texts are UTF-8; an empty result is a one-byte block holding only
 * the NUL, never a null pointer. Text arguments are NUL-terminated byte
 * strings; the interface does not check pointers.
 *
 * Integer arguments are 32-bit signed; flags are true when not zero.
 *
 * A controller handle is an opaque pointer-sized value written by a successful
 * chat_migrate_init or chat_migrate_init_key. It stays valid until the process
 * ends, also after chat_close_store; no function releases it.
 *
 * qncrt_init must have run once in the process before any other function.
 */
#ifndef QUILLOXIDE_QNCRT_H
#define QUILLOXIDE_QNCRT_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One chat controller: its databases, its agent client and its event queue. */
typedef void *chat_ctrl;

/*
 * The core's once-per-process initialisation. Call it once, before any other
 * function of this interface, from any thread; never call it again.
 *
 * `argc` and `argv` describe a program argument vector: `*argc` texts followed
 * by a null entry. The first text is the program name; the core's runtime
 * options follow the marker "+RTS". The vector is kept by the core, so it
 * must stay allocated (and unchanged) for the life of the process.
 *
 * Options a host passes, and what the core does with them:
 *   -A<size>  size of the allocation area of each core thread (a tuning hint)
 *   -H<size>  suggested total heap size (a tuning hint)
 *   -xn       collect long-lived data without moving it (a tuning hint)
 *   --install-signal-handlers=no
 *             install no signal handlers: the host keeps its own
 * Tuning hints the core does not need may be ignored.
 */
void qncrt_init(int *argc, char ***argv);

/*
 * Opens, creating or migrating them as `confirm` allows, the chat and agent
 * databases named by the path prefix `path` ("<path>_chat.db",
 * "<path>_agent.db") with the passphrase `key` (the empty text: none).
 * `confirm` is "yesUp", "yesUpDown", "console" or "error". Returns the
 * migration result as JSON, an object whose member "type" is "ok" on success;
 * only then is the new handle written to `*ctrl` (left unchanged otherwise).
 */
char *chat_migrate_init(const char *path, const char *key, const char *confirm, chat_ctrl *ctrl);

/* As chat_migrate_init; with `keep_key` the stores keep the key, so that
 * chat_reopen_store can open them again; `background_mode` builds the
 * controller for a host running in the background. */
char *chat_migrate_init_key(const char *path, const char *key, int32_t keep_key, const char *confirm,
                            int32_t background_mode, chat_ctrl *ctrl);

/* Closes the controller's databases; the empty text, or the failure text. */
char *chat_close_store(chat_ctrl ctrl);

/* Opens the controller's databases again; the empty text, or the failure text. */
char *chat_reopen_store(chat_ctrl ctrl);

/* Runs one command; returns its JSON reply: {"result": ...} or {"error": ...}. */
char *chat_send_cmd(chat_ctrl ctrl, const char *cmd);

/* As chat_send_cmd, for the `retry_num`-th attempt of the same command. */
char *chat_send_cmd_retry(chat_ctrl ctrl, const char *cmd, int32_t retry_num);

/* Runs one command on the remote host `remote_host_id`. */
char *chat_send_remote_cmd(chat_ctrl ctrl, int32_t remote_host_id, const char *cmd);

/* As chat_send_remote_cmd, for the `retry_num`-th attempt. */
char *chat_send_remote_cmd_retry(chat_ctrl ctrl, int32_t remote_host_id, const char *cmd, int32_t retry_num);

/* Waits without limit for the next event; returns it as JSON in the reply envelope. */
char *chat_recv_msg(chat_ctrl ctrl);

/* Waits at most `wait_us` microseconds for the next event; returns it as JSON
 * in the reply envelope, or the empty text when none came in time. */
char *chat_recv_msg_wait(chat_ctrl ctrl, int32_t wait_us);

/* Parses the markdown of a message text; JSON. */
char *chat_parse_markdown(const char *text);

/* Parses a relay server address; JSON. */
char *chat_parse_server(const char *address);

/* Parses a link; `sanitize` also gives its sanitised form. JSON. */
char *chat_parse_uri(const char *uri, int32_t sanitize);

/* Hashes a password with a salt; the hash text, or the empty text. */
char *chat_password_hash(const char *password, const char *salt);

/* The valid display name closest to `name`. */
char *chat_valid_name(const char *name);

/* The length of `text` as the chat's JSON counts it; allocates nothing. */
int32_t chat_json_length(const char *text);

/* Encrypts one media frame of `length` bytes in place; the empty text or an error text. */
char *chat_encrypt_media(chat_ctrl ctrl, const char *key, uint8_t *frame, int32_t length);

/* Decrypts one media frame of `length` bytes in place; the empty text or an error text. */
char *chat_decrypt_media(const char *key, uint8_t *frame, int32_t length);

/* Writes `length` bytes of `data` to a new encrypted file at `path`; JSON. */
char *chat_write_file(chat_ctrl ctrl, const char *path, const uint8_t *data, int32_t length);

/* Reads and decrypts the file at `path` with `key` and `nonce`; a result
 * buffer with a status first, then the data or an error text. */
uint8_t *chat_read_file(const char *path, const char *key, const char *nonce);

/* Encrypts the file `from_path` into `to_path`; JSON. */
char *chat_encrypt_file(chat_ctrl ctrl, const char *from_path, const char *to_path);

/* Decrypts the file `from_path` into `to_path`; the empty text or an error text. */
char *chat_decrypt_file(const char *from_path, const char *key, const char *nonce, const char *to_path);

#ifdef __cplusplus
}
#endif

#endif /* QUILLOXIDE_QNCRT_H */
