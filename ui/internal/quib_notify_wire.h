// The notification frames as bytes: little-endian stores and loads, the frame header and the
// records, both ways. The client and the development daemon share it so that the two read one
// layout; the tests check the bytes against offsets of their own, not against this file.
#pragma once

#include "quib_notify_ipc.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace quib::notify {

// Moves the notification structs to and from byte buffers one field at a time, never as a whole
// struct, so the host's byte order does not reach the integers. Each encode and decode pair takes
// its positions from offsetof on the same struct, which makes the struct declaration the layout.
// The integer and text helpers do the moving and keep no state. Callers must supply a buffer of at
// least the matching size constant, and decoded values come back as received, so judging them is
// the caller's part.
inline constexpr char kDefaultSockPath[] = "/usr/data/quib_ipc.sock";
// The sizes follow the structs, so adding, resizing or reordering a field changes the bytes
// exchanged, and both ends must be built from the same declarations.
inline constexpr std::size_t kHdrBytes = sizeof(quib_frame_hdr);
inline constexpr std::size_t kNotifyBytes = sizeof(quib_m_notify);
inline constexpr std::size_t kOpenBytes = sizeof(quib_notif_open_rec);
inline constexpr std::size_t kCloseBytes = sizeof(quib_notif_close_rec);
// sun_path holds 108 bytes; one stays for the terminator.
inline constexpr std::size_t kSockPathMax = 107;

// Storing by single bytes needs no alignment of p; 0x1234 becomes 34 12.
inline void put_u16(uint8_t *p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
inline void put_u32(uint8_t *p, uint32_t v) {
    // Byte i takes bits 8 * i to 8 * i + 7, so 0x11223344 becomes 44 33 22 11.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
inline void put_i32(uint8_t *p, int32_t v) {
    // The cast keeps the two's complement bits: -1 travels as FF FF FF FF, and get_i32 turns that
    // back into -1.
    put_u32(p, static_cast<uint32_t>(v));
}
inline uint16_t get_u16(const uint8_t *p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}
inline uint32_t get_u32(const uint8_t *p) {
    // Each byte is widened before its shift; promoted to plain int, a top byte of 0x80 or more
    // would be shifted into the sign bit.
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}
inline int32_t get_i32(const uint8_t *p) {
    return static_cast<int32_t>(get_u32(p));
}

// A text field copied out of the wire, always terminated inside the field even when the peer
// filled it to the last byte.
template <std::size_t N> void get_text(char (&dst)[N], const uint8_t *src) {
    // N comes from the destination array, so src must have N readable bytes, wherever the text
    // ends.
    std::memcpy(dst, src, N);
    dst[N - 1] = '\0';
}
template <std::size_t N> void put_text(uint8_t *dst, const char (&src)[N]) {
    // Bytes after the terminator go out too, so the struct should start zeroed. No terminator is
    // added here; get_text enforces it on arrival.
    std::memcpy(dst, src, N);
}

inline void encode_hdr(const quib_frame_hdr &h, uint8_t *out) {
    put_u32(out + offsetof(quib_frame_hdr, magic), h.magic);
    put_u16(out + offsetof(quib_frame_hdr, version), h.version);
    put_u16(out + offsetof(quib_frame_hdr, type), h.type);
    put_u32(out + offsetof(quib_frame_hdr, tag), h.tag);
    put_u32(out + offsetof(quib_frame_hdr, length), h.length);
}
// No field is checked here: the caller compares magic and version and bounds length before relying
// on them.
inline quib_frame_hdr decode_hdr(const uint8_t *in) {
    quib_frame_hdr h{};
    h.magic = get_u32(in + offsetof(quib_frame_hdr, magic));
    h.version = get_u16(in + offsetof(quib_frame_hdr, version));
    h.type = get_u16(in + offsetof(quib_frame_hdr, type));
    h.tag = get_u32(in + offsetof(quib_frame_hdr, tag));
    h.length = get_u32(in + offsetof(quib_frame_hdr, length));
    return h;
}

inline void encode_notify(const quib_m_notify &m, uint8_t *out) {
    put_text(out + offsetof(quib_m_notify, app_id), m.app_id);
    put_text(out + offsetof(quib_m_notify, category), m.category);
    put_text(out + offsetof(quib_m_notify, title), m.title);
    put_text(out + offsetof(quib_m_notify, body), m.body);
    put_text(out + offsetof(quib_m_notify, aux1), m.aux1);
    put_text(out + offsetof(quib_m_notify, aux2), m.aux2);
    put_i32(out + offsetof(quib_m_notify, ref_id), m.ref_id);
    put_i32(out + offsetof(quib_m_notify, expire_ms), m.expire_ms);
    put_i32(out + offsetof(quib_m_notify, progress), m.progress);
    // Single bytes have no byte order and skip the helpers.
    out[offsetof(quib_m_notify, is_media)] = m.is_media;
    out[offsetof(quib_m_notify, sticky)] = m.sticky;
    out[offsetof(quib_m_notify, priority)] = m.priority;
    // Written as zero whatever m holds, so the byte on the wire is predictable.
    out[offsetof(quib_m_notify, reserved)] = 0;
}
inline quib_m_notify decode_notify(const uint8_t *in) {
    // Zeroed first because reserved is not read below: it stays 0 whatever the peer sent.
    quib_m_notify m{};
    get_text(m.app_id, in + offsetof(quib_m_notify, app_id));
    get_text(m.category, in + offsetof(quib_m_notify, category));
    get_text(m.title, in + offsetof(quib_m_notify, title));
    get_text(m.body, in + offsetof(quib_m_notify, body));
    get_text(m.aux1, in + offsetof(quib_m_notify, aux1));
    get_text(m.aux2, in + offsetof(quib_m_notify, aux2));
    m.ref_id = get_i32(in + offsetof(quib_m_notify, ref_id));
    m.expire_ms = get_i32(in + offsetof(quib_m_notify, expire_ms));
    m.progress = get_i32(in + offsetof(quib_m_notify, progress));
    // Flags are not normalised: a 2 on the wire arrives as 2, so test them for non-zero.
    m.is_media = in[offsetof(quib_m_notify, is_media)];
    m.sticky = in[offsetof(quib_m_notify, sticky)];
    m.priority = in[offsetof(quib_m_notify, priority)];
    return m;
}

inline void encode_open(const quib_notif_open_rec &r, uint8_t *out) {
    put_text(out + offsetof(quib_notif_open_rec, app_id), r.app_id);
    put_u32(out + offsetof(quib_notif_open_rec, seq), r.seq);
    // Coordinates have 16 unsigned bits, 0 to 65535, so a negative position cannot be carried.
    put_u16(out + offsetof(quib_notif_open_rec, x), r.x);
    put_u16(out + offsetof(quib_notif_open_rec, y), r.y);
    put_u16(out + offsetof(quib_notif_open_rec, hotzone), r.hotzone);
    out[offsetof(quib_notif_open_rec, fullscreen)] = r.fullscreen;
    out[offsetof(quib_notif_open_rec, reserved)] = 0;
}
inline quib_notif_open_rec decode_open(const uint8_t *in) {
    quib_notif_open_rec r{};
    get_text(r.app_id, in + offsetof(quib_notif_open_rec, app_id));
    r.seq = get_u32(in + offsetof(quib_notif_open_rec, seq));
    r.x = get_u16(in + offsetof(quib_notif_open_rec, x));
    r.y = get_u16(in + offsetof(quib_notif_open_rec, y));
    r.hotzone = get_u16(in + offsetof(quib_notif_open_rec, hotzone));
    r.fullscreen = in[offsetof(quib_notif_open_rec, fullscreen)];
    return r;
}

inline void encode_close(const quib_notif_close_rec &r, uint8_t *out) {
    put_text(out + offsetof(quib_notif_close_rec, app_id), r.app_id);
    put_u32(out + offsetof(quib_notif_close_rec, seq), r.seq);
}
inline quib_notif_close_rec decode_close(const uint8_t *in) {
    quib_notif_close_rec r{};
    // Terminated by get_text, so app_id can be compared as a C string whatever arrived.
    get_text(r.app_id, in + offsetof(quib_notif_close_rec, app_id));
    r.seq = get_u32(in + offsetof(quib_notif_close_rec, seq));
    return r;
}

} // namespace quib::notify
