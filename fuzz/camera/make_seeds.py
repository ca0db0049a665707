#!/usr/bin/env python3
"""Writes the seed corpus of fuzz_camera_replies: channel-0 streams as the simulated camera
(testkit/camera/sim_camera.cpp) answers a session, for several product types, compressed ones
included. Input layout: one mode byte (bit 0: the harness compresses payloads of compressing
types; bit 1: a head without the start code follows the records and ends the session), then
command heads with their payloads. Run from the source tree's root."""
import os
import struct
import zlib

OUT = "fuzz/camera/seeds/fuzz_camera_replies"
START = 0x0A01


def kv(k, v):
    return "var %s=%s;\r\n" % (k, v)


def kq(k, v):
    return 'var %s="%s";\r\n' % (k, v)


def compressing(t):
    return 0x4D02 <= t <= 0x4D09 or 0x5801 <= t <= 0x5809


def record(cmd, payload, ptype, pack):
    if isinstance(payload, str):
        payload = payload.encode()
    if pack and compressing(ptype) and cmd != 0x6015 and payload:
        b = bytearray(zlib.compress(payload))
        for i in range(1, min(5, len(b))):
            b[i] ^= b[0]
        payload = bytes(b)
    return struct.pack("<HHHH", START, cmd, len(payload), ptype) + payload


DEV = "var ic=gm8136;\r\n" + kv("reso", "3,2,1") + kv("dev_type", "0") + kv("max_chn", "1") + kv("ex", "0")
LOGIN = kv("result", "0") + kv("aefmt0", "2") + kv("aefmt1", "4") + kv("aefmt2", "1")
CAMERA = (kv("resolution", "2") + kv("vbright", "128") + kv("vcontrast", "128") + kv("vhue", "0") +
          kv("vsaturation", "128") + kv("OSDEnable", "1") + kv("mode", "50") + kv("flip", "0") + kv("irled", "1"))
DAYS = ["sun", "mon", "tue", "wed", "thu", "fri", "sat"]


def params():
    t = kv("wifi_enable", "1") + kq("wifi_ssid", "home") + kv("wifi_mode", "0") + kv("wifi_authtype", "3")
    t += kv("wifi_encrypt", "4") + kv("wifi_keyformat", "0") + kv("wifi_defkey", "0")
    for i in range(1, 5):
        t += kq("wifi_key%d" % i, "")
    for i in range(1, 5):
        t += kv("wifi_key%d_bits" % i, "0")
    t += kq("wifi_wpa_psk", "secret12")
    for i, (n, p) in enumerate([("guest", "g1"), ("op", "o1"), ("admin", "secret")], 1):
        t += kq("user%d_name" % i, n) + kq("user%d_pwd" % i, p)
    t += kv("cur_uroleid", "2")
    t += kq("ftp_svr", "ftp.local") + kq("ftp_user", "u") + kq("ftp_pwd", "p") + kq("ftp_dir", "/up")
    t += kv("ftp_port", "21") + kv("ftp_mode", "0") + kv("ftp_upload_interval", "60")
    t += kq("mail_svr", "mail.local") + kq("mail_user", "u") + kq("mail_pwd", "p") + kq("mail_sender", "cam@local")
    for i in range(1, 5):
        t += kq("mail_receiver%d" % i, "r%d@local" % i)
    t += kq("subject", "alarm") + kv("mail_port", "25") + kv("mailssl", "0") + kq("text", "motion")
    t += kv("now", "1797000000") + kv("tz", "-28800") + kv("ntp_enable", "1") + kq("ntp_svr", "time.local")
    t += kv("tz_index", "20")
    for k in ["alarm_motion_armed", "alarm_motion_sensitivity", "alarm_input_armed", "alarm_ioin_level",
              "alarm_iolinkage", "alarm_ioout_level", "alarm_presetsit", "alarm_mail", "alarm_snapshot",
              "alarm_record", "alarm_ftpsnapshot", "alarm_ftprecord", "alarm_upload_interval",
              "alarm_schedule_enable"]:
        t += kv(k, "1")
    for d in DAYS:
        for k in range(3):
            t += kv("alarm_schedule_%s_%d" % (d, k), "-1")
    t += kv("aalarm", "0") + kv("time_ioout", "10") + kv("spk_alarm", "0") + kv("time_spk", "5") + kq("md_name", "door")
    for a in range(4):
        t += kv("md%d" % a, "0")
    for k, v in [("trig_type", "0"), ("is_atemp", "0"), ("is_ahumi", "0"), ("temp_min", "-10"), ("temp_max", "40"),
                 ("humi_min", "10"), ("humi_max", "90")]:
        t += kv(k, v)
    return t


def wifi_list(n):
    t = kv("ap_number", str(n))
    for i in range(n):
        s = str(i)
        t += 'var ap_ssid[%s] ="net%s";\r\n' % (s, s) + kq("ap_mac[%s]" % s, "00:11:22:33:44:5" + s)
        t += kv("ap_security[%s]" % s, str(i)) + kq("ap_dbm0[%s]" % s, "-4" + s) + kq("ap_dbm1[%s]" % s, "0")
        t += kv("ap_mode[%s]" % s, "0") + kv("ap_channel[%s]" % s, str(i + 1))
    return t


def record_settings():
    t = kv("record_cover_enable", "1") + kv("record_timer", "10") + kv("record_size", "0") + kv("record_time_enable", "1")
    for d in DAYS:
        for k in range(3):
            t += kv("record_schedule_%s_%d" % (d, k), "-1")
    return t + kv("record_sd_status", "1") + kv("sdtotal", "30000") + kv("sdfree", "12000")


def devinfo():
    return (kq("p2papi_ver", "1.5.1.2") + kq("fwp2p_app_ver", "3.2.1.8") + kq("fwp2p_app_buildtime", "2026-01-02") +
            kq("fwddns_app_ver", "0.0.1") + kq("fwhard_ver", "hw-3") + kq("vendor", "simcam") + kq("product", "sim") +
            kq("imn_info", "3|1") + kq("imn_serv", "push1.local|push2.local") + kq("imn_port", "8001|8002"))


def file_list():
    files = [("2026-12-11 23:50:00", "2026-12-12 00:10:00", "/sd/20261211/235000.h264", 1, 0, 0),
             ("2026-12-12 08:00:00", "2026-12-12 08:01:00", "/sd/20261212/080000.h264", 2, 61, 2048)]
    b = struct.pack("<iiii8s", 0, 2, 0, 1, b"")
    for start, end, path, kind, length, size in files:
        b += struct.pack("<32s32sB7sII120s", start.encode(), end.encode(), kind, b"", length, size, path.encode())
    return b


def search_answer():
    rec = struct.pack("<80s6sH32s129s23s", b"VIEW-000001-ABCDE", bytes([0, 0x11, 0x22, 0x33, 0x44, 0x55]), 10080,
                      b"127.0.0.1", b"Front door", b"M-2")
    return b"DH\x01\x08" + rec


def stream(ptype, pack, items):
    return bytes([1 if pack else 0]) + b"".join(record(c, p, ptype, pack) for c, p in items)


def main():
    os.makedirs(OUT, exist_ok=True)
    login = [(0x6103, DEV), (0x60A0, LOGIN)]
    seeds = {
        "session_l": stream(0x0100, False, login + [(0x6003, CAMERA), (0x6002, params())]),
        "session_m_packed_here": stream(0x4D05, True, login + [(0x6003, CAMERA), (0x6002, params())]),
        # The camera compresses its own payloads: the stream as it arrives, sent as it is.
        "session_x_packed_by_camera": bytes([0]) + b"".join(
            record(c, p, 0x5803, True) for c, p in login + [(0x602A, wifi_list(3))]),
        "wifi_list_x": stream(0x5803, True, login + [(0x602A, wifi_list(3)), (0x6011, kv("result", "0"))]),
        "playback_m": stream(0x4D01, False, login + [
            (0x1A7, kv("ym", "202612") + kv("rectype", "3") + kq("chday", "0101000000000000000000000000001")),
            (0x1A9, file_list()),
            (0x1AB, kv("result", "0") + kv("aparam", "0") + kv("bpos", "0") + kq("fpath", "/sd/20261212/080000.h264") +
             kv("tlen", "60") + kv("fsize", "1024") + kv("pid", "1")),
            (0x1AD, kv("result", "0") + kq("fpath", "/sd/20261212/080000.h264"))]),
        "days_as_list_l": stream(0x0100, False, login + [
            (0x1A7, kv("ym", "202612") + kv("rectype", "1") + kq("chday", "01,05,17"))]),
        "version_and_card_m": stream(0x4D05, True, login + [
            (0x6101, devinfo()), (0x6006, record_settings()), (0x1BB, kv("enable", "1") + kv("result", "0")),
            (0x6112, 'var ua_enable[0]="1";\r\nvar ua_enable[3]="1";\r\n' + kq("uart_server", "alarm.local") +
             kq("uart_port", "8000"))]),
        "results_and_talk_l": stream(0x0100, False, login + [
            (0x6100, kv("result", "0")), (0x6012, kv("result", "0")), (0x6013, kv("result", "-1")),
            (0x6102, kv("exceed_max_user", "4")),
            (0x7000, b"\0" * 12 + struct.pack("<HH", 0x96, 0) + b"chn=1;online=1;")]),
        "search_answer": stream(0x0100, False, [(0x0000, search_answer())]),
        # The camera's stream breaks off after the login: the session ends and the next one opens.
        "session_ends_l": bytes([2]) + stream(0x0100, False, login)[1:],
    }
    for name, data in seeds.items():
        with open(os.path.join(OUT, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main()
