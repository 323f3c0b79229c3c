# The figures table of scripts/bench.sh, from its RESULT lines:
#   awk [-v peer=NAME] -f scripts/bench-table.awk RESULTS
# RESULT KEY APP BASELINE [TEXT-BASELINE [PEER]]; peer names the peer's column.
function cell(v, unit) { return (v == "") ? "—" : v " " unit }
# The goal holds against the window with a line of text, what any window with a caption pays.
function row(name, key, goal, limit, unit,   app, base, r, ok) {
    app = a[key]; base = b[key]
    r = app / base
    ok = (limit == "") ? "—" : (app / t[key] <= limit) ? "yes" : "no"
    printf "| %s | %s | %s | %.2f× | %s | %.2f× |", name, cell(app, unit), cell(base, unit), r, cell(t[key], unit),
           app / t[key]
    if (peer != "") printf " %s |", cell(c[key], unit)
    printf " %s | %s |\n", goal, ok
}
function single(name, value, base, ratio, goal, ok) {
    printf "| %s | %s | %s | %s | — | — |", name, value, base, ratio
    if (peer != "") printf " — |"
    printf " %s | %s |\n", goal, ok
}
# Start-up lines: the app, the empty window, the window with a line of text, the peer.
$1 == "RESULT" { a[$2] = $3; b[$2] = $4; t[$2] = $5; c[$2] = $6 }
END {
    printf "| Figure | Quorvel | Bare Qt window | Ratio | Bare window, one line of text | Ratio |"
    if (peer != "") printf " %s |", peer
    print " Goal | Met |"
    printf "|---|---|---|---|---|---|"
    if (peer != "") printf "---|"
    print "---|---|"
    row("Start-up to window mapped, median", "startup_map_ms", "≤ 1.5× the window with text", 1.5, "ms")
    row("Start-up to first paint of the pad picture, median", "startup_paint_ms", "—", "", "ms")
    row("Resident set 2 s after start, median", "idle_rss_mib", "≤ 1.2× the window with text", 1.2, "MiB")
    w = a["idle_switches_30s"]
    printf "| Idle: context switches from 2 s to 32 s | %d | %d | — | %d | — |", w, b["idle_switches_30s"], t["idle_switches_30s"]
    if (peer != "") printf " %s |", (c["idle_switches_30s"] == "") ? "—" : c["idle_switches_30s"]
    printf " < 30 (no wake-up a second) | %s |\n", (w < 30) ? "yes" : "no"
    p50 = a["press_p50_us"]; base = b["press_p50_us"]
    single("Press to robot, p50", p50 " µs", base " µs (raw pty write)", sprintf("%.2f×", p50 / base), "≤ 2×",
           (p50 / base <= 2) ? "yes" : "no")
    p99 = a["press_p99_us"]
    single("Press to robot, p99", p99 " µs", b["press_p99_us"] " µs (raw pty write)",
           sprintf("%.2f×", p99 / b["press_p99_us"]), "< 1000 µs", (p99 < 1000) ? "yes" : "no")
    n = a["bridge_press_p50_us"]; base = b["bridge_press_p50_us"]
    single("Press to robot through a raw TCP bridge (ser2net, loopback), p50", n " µs", base " µs (pty, same run)",
           sprintf("%.2f×", n / base), "—", "—")
    n = a["bridge_press_p99_us"]; base = b["bridge_press_p99_us"]
    single("Press to robot through a raw TCP bridge (ser2net, loopback), p99", n " µs", base " µs (pty, same run)",
           sprintf("%.2f×", n / base), "—", "—")
    k = a["key_p50_us"]; base = b["key_p50_us"]
    single("Key press to robot, p50", k " µs", base " µs (mouse press, same run)", sprintf("%.2f×", k / base), "—", "—")
    k = a["key_p99_us"]; base = b["key_p99_us"]
    single("Key press to robot, p99", k " µs", base " µs (mouse press, same run)", sprintf("%.2f×", k / base), "—", "—")
    x = a["xoff_click_p99_us"]; base = b["xoff_click_p99_us"]
    single("Click on a line stopped by XOFF (2400 bit/s): window busy, p99", x " µs", base " µs (one frame on the wire)",
           sprintf("%.3f×", x / base), "< 1 frame", (x < base) ? "yes" : "no")
    x = a["xoff_neutral_p99_us"]; base = b["xoff_neutral_p99_us"]
    single("NEUTRAL on a stopped line: window busy, p99", x " µs", base " µs (one frame on the wire)",
           sprintf("%.3f×", x / base), "< 1 frame", (x < base) ? "yes" : "no")
    g = a["gamepad_p50_us"]; base = b["gamepad_p50_us"]
    single("Gamepad button to robot, p50", g " µs", base " µs (raw pty write)", sprintf("%.2f×", g / base), "—", "—")
    g = a["gamepad_p99_us"]; base = b["gamepad_p99_us"]
    single("Gamepad button to robot, p99", g " µs", base " µs (raw pty write)", sprintf("%.2f×", g / base), "—", "—")
    s = a["control_socket_p50_us"]; base = b["control_socket_p50_us"]
    single("Control socket client press to robot, p50", s " µs", base " µs (key press, same run)", sprintf("%.2f×", s / base),
           "—", "—")
    s = a["control_socket_p99_us"]; base = b["control_socket_p99_us"]
    single("Control socket client press to robot, p99", s " µs", base " µs (key press, same run)", sprintf("%.2f×", s / base),
           "≤ key + 500 µs", (s - base <= 500) ? "yes" : "no")
    s = a["control_ctl_p50_us"]; base = b["control_ctl_p50_us"]
    single("quorvel-ctl press to robot (a process started), p50", s " µs", base " µs (key press, same run)",
           sprintf("%.1f×", s / base), "—", "—")
    s = a["control_ctl_p99_us"]; base = b["control_ctl_p99_us"]
    single("quorvel-ctl press to robot (a process started), p99", s " µs", base " µs (key press, same run)",
           sprintf("%.1f×", s / base), "—", "—")
    m = a["motion_taken_p50_us"]
    single("Motion step taken up against its schedule, p50", m " µs", b["motion_taken_p50_us"] " µs (bare timerfd loop, same run)",
           sprintf("%.2f×", m / b["motion_taken_p50_us"]), "—", "—")
    m = a["motion_taken_p99_us"]
    single("Motion step taken up against its schedule, p99", m " µs", b["motion_taken_p99_us"] " µs (bare timerfd loop, same run)",
           sprintf("%.2f×", m / b["motion_taken_p99_us"]), "≤ 1000 µs", (m <= 1000) ? "yes" : "no")
    m = a["motion_late_p50_us"]
    single("Motion step handed to the line against its schedule, p50", m " µs", b["motion_late_p50_us"] " µs (bare loop's pty write, same run)",
           sprintf("%.2f×", m / b["motion_late_p50_us"]), "—", "—")
    m = a["motion_late_p99_us"]
    single("Motion step handed to the line against its schedule, p99", m " µs", b["motion_late_p99_us"] " µs (bare loop's pty write, same run)",
           sprintf("%.2f×", m / b["motion_late_p99_us"]), "≤ 1000 µs", (m <= 1000) ? "yes" : "no")
    m = a["motion_late_max_us"]
    single("Motion step handed to the line against its schedule, max", m " µs", b["motion_late_max_us"] " µs (bare loop's pty write, same run)",
           "—", "—", "—")
    m = a["motion_drift_us"]
    single("Motion drift after a 2-minute loop", m " µs", b["motion_drift_us"] " µs (chained from each step)",
           sprintf("%.4f×", m / b["motion_drift_us"]), "≤ 1000 µs", (m <= 1000) ? "yes" : "no")
    m = a["motion_many_start_ms"]
    single("A 4 MiB motion of steps at one millisecond, read and started", m " ms",
           b["motion_many_start_ms"] " ms (a motion of one step)", "—", "—", "—")
    m = a["motion_late_turn_ms"]
    single("Longest turn of the event loop while a second of late steps goes out", m " ms",
           b["motion_late_turn_ms"] " ms (nothing playing, same run)", "—", "≤ nothing playing + 5 ms",
           (m <= b["motion_late_turn_ms"] + 5) ? "yes" : "no")
    m = a["motion_robots_spread_p50_us"]; base = b["motion_robots_spread_p50_us"]
    if (m != "")
        single("Motion on four robots in step: a step's spread over their far ends, p50", m " µs",
               base " µs (bare loop writing to four lines, same run)", sprintf("%.2f×", m / base), "—", "—")
    m = a["motion_robots_spread_p99_us"]; base = b["motion_robots_spread_p99_us"]
    if (m != "")
        single("Motion on four robots in step: a step's spread over their far ends, p99", m " µs",
               base " µs (bare loop writing to four lines, same run)", sprintf("%.2f×", m / base), "≤ 1000 µs",
               (m <= 1000) ? "yes" : "no")
    m = a["motion_robots_spread_max_us"]; base = b["motion_robots_spread_max_us"]
    if (m != "")
        single("Motion on four robots in step: a step's spread over their far ends, max", m " µs",
               base " µs (bare loop writing to four lines, same run)", "—", "—", "—")
    m = a["match_start_spread_max_us"]; base = b["match_start_spread_max_us"]
    if (m != "")
        single("Match start: spread of the first frame over four robots of one desk, worst", m " µs",
               base " µs (bare timer pressing all four, same run)", "—", "≤ 1000 µs", (m <= 1000) ? "yes" : "no")
    m = a["match_start_late_p99_us"]; base = b["match_start_late_p99_us"]
    if (m != "")
        single("Match start: the start's instant to the last robot's first frame, p99", m " µs",
               base " µs (bare timer, same run)", "—", "—", "—")
    m = a["match_timeup_release_max_us"]; base = b["match_timeup_release_max_us"]
    if (m != "")
        single("Match time-up to the last release of four robots of one desk, worst", m " µs",
               base " µs (bare timer's STOP ALL, same run)", "—", "≤ 5000 µs", (m <= 5000) ? "yes" : "no")
    s = a["phone_tap_p50_us"]; base = b["phone_tap_p50_us"]
    if (s != "")
        single("Phone tap (Chromium) to the robot's first frame, p50", s " µs",
               base " µs (control socket press, same run)", sprintf("%.2f×", s / base), "—", "—")
    s = a["phone_tap_p99_us"]; base = b["phone_tap_p99_us"]
    if (s != "")
        single("Phone tap (Chromium) to the robot's first frame, p99", s " µs",
               base " µs (control socket press, same run)", sprintf("%.2f×", s / base), "—", "—")
    split("mouse key socket gamepad", source, " ")
    how["mouse"] = "robot 1, a mouse press on its window"
    how["key"] = "robot 2, a key press on its own window"
    how["socket"] = "robot 3, a control socket client's press"
    how["gamepad"] = "robot 4, a gamepad's press"
    for (i = 1; i <= 4; i++) {
        for (q = 50; q <= 99; q += 49) {
            key = "fleet_" source[i] "_p" q "_us"
            f = a[key]; base = b[key]
            if (f != "")
                single("Four robots pressed at once: " how[source[i]] ", p" q, f " µs",
                       base " µs (robot 1 alone, mouse, same run)", sprintf("%.2f×", f / base),
                       (q == 99) ? "< 1000 µs, ≤ 1.3×" : "< 1000 µs, ≤ 1.5×",
                       (f < 1000 && f / base <= ((q == 99) ? 1.3 : 1.5)) ? "yes" : "no")
        }
    }
    s = a["fleet_stop_all_p50_us"]; base = b["fleet_stop_all_p50_us"]
    if (s != "")
        single("STOP ALL (the Robots window's button) to the last release of four held robots, p50", s " µs",
               base " µs (one robot's mouse release, same run)", sprintf("%.2f×", s / base), "—", "—")
    s = a["fleet_stop_all_p99_us"]; base = b["fleet_stop_all_p99_us"]
    if (s != "")
        single("STOP ALL (the Robots window's button) to the last release of four held robots, p99", s " µs",
               base " µs (one robot's mouse release, same run)", sprintf("%.2f×", s / base), "≤ 5000 µs",
               (s <= 5000) ? "yes" : "no")
    s = a["fleet_stop_all_socket_p99_us"]; base = b["fleet_stop_all_socket_p99_us"]
    if (s != "")
        single("STOP ALL (a control client's stop-all) to the last release of four held robots, p99", s " µs",
               base " µs (one robot's mouse release, same run)", sprintf("%.2f×", s / base), "≤ 5000 µs",
               (s <= 5000) ? "yes" : "no")
    s = a["fleet_stop_all_burst_p50_us"]; base = b["fleet_stop_all_burst_p50_us"]
    if (s != "")
        single("STOP ALL (a control client's stop-all) during a script's burst of robot additions, to the last release of four held robots, p50",
               s " µs", base " µs (the same with no burst, p50)", sprintf("%.2f×", s / base), "—", "—")
    s = a["fleet_stop_all_burst_p99_us"]; base = b["fleet_stop_all_burst_p99_us"]
    if (s != "")
        single("STOP ALL (a control client's stop-all) during a script's burst of robot additions, to the last release of four held robots, p99",
               s " µs", base " µs (the same with no burst, p99)", sprintf("%.2f×", s / base), "≤ 5000 µs",
               (s <= 5000) ? "yes" : "no")
    s = a["fleet_stop_all_windows_p50_us"]; base = b["fleet_stop_all_windows_p50_us"]
    if (s != "")
        single("STOP ALL (a control client's stop-all) while the windows of a script's burst are made, to the last release of four held robots, p50",
               s " µs", base " µs (the same with no burst, p50)", sprintf("%.2f×", s / base), "—", "—")
    s = a["fleet_stop_all_windows_p99_us"]; base = b["fleet_stop_all_windows_p99_us"]
    if (s != "")
        single("STOP ALL (a control client's stop-all) while the windows of a script's burst are made, to the last release of four held robots, p99",
               s " µs", base " µs (the same with no burst, p99)", sprintf("%.2f×", s / base), "≤ 5000 µs",
               (s <= 5000) ? "yes" : "no")
    s = a["fleet_windows_longest_event_us"]
    if (s != "")
        single("The window thread's longest event while a script's burst is added and its windows made, median of rounds",
               s " µs", "max " b["fleet_windows_longest_event_us"] " µs", "—", "< 5000 µs", (s < 5000) ? "yes" : "no")
    w = a["fleet_idle_wakeups"]; base = b["fleet_idle_wakeups"]
    if (w != "")
        single("Idle wake-ups a second, the app with a second robot and its window (not connected)", w,
               base " (the app with one robot)", "—", "0 more", (w - base <= 0) ? "yes" : "no")
    m = a["fleet_idle_rss_kib"]; base = b["fleet_idle_rss_kib"]
    if (m != "")
        single("Resident set, the app with a second robot and its window (not connected), median", m " KiB",
               base " KiB (the app with one robot)", sprintf("+%d KiB", m - base), "≤ +1024 KiB",
               (m - base <= 1024) ? "yes" : "no")
    h = a["gamepad_hold_p99_us"]
    single("Gamepad button to the hold, frames written, p99", h " µs", "—", "—", "< 2000 µs", (h < 2000) ? "yes" : "no")
    w = a["idle_wakeups_nopad"]
    single("Idle wake-ups a second, no pad", w, b["idle_wakeups_nopad"] " (bare Qt window)", "—", "< bare + 1",
           (w - b["idle_wakeups_nopad"] < 1) ? "yes" : "no")
    w = a["idle_wakeups_pad"]
    single("Idle wake-ups a second, a virtual pad attached", w, b["idle_wakeups_pad"] " (bare Qt window)", "—",
           "< bare + 1", (w - b["idle_wakeups_pad"] < 1) ? "yes" : "no")
    m = a["mqtt_press_p50_us"]; base = b["mqtt_press_p50_us"]
    if (m != "")
        single("MQTT press (Mosquitto, loopback) to robot, p50", m " µs", base " µs (control socket press, same run)",
               sprintf("%.2f×", m / base), "—", "—")
    m = a["mqtt_press_p99_us"]; base = b["mqtt_press_p99_us"]
    if (m != "")
        single("MQTT press (Mosquitto, loopback) to robot, p99", m " µs", base " µs (control socket press, same run)",
               sprintf("%.2f×", m / base), "—", "—")
    m = a["mqtt_room_stop_p99_us"]
    if (m != "")
        single("Room-wide stop to the last release, 10 Quorvels of one robot, p99", m " µs",
               a["mqtt_room_stop_p50_us"] " µs (p50)", "—", "≤ 50 ms", (m <= 50000) ? "yes" : "no")
    m = a["mqtt_stall_press_frames_after"]
    if (m != "")
        single("A driver pressing through a 2.7 s broker stall: press frames after it resumes, stamped presses, most of 5",
               m, b["mqtt_stall_press_frames_after"] " (unstamped presses; 3 are one press state)", "—",
               "0 stamped, ≤ 3 unstamped", (m == 0 && b["mqtt_stall_press_frames_after"] <= 3) ? "yes" : "no")
    m = a["mqtt_room_stop_60_desks_p99_us"]
    if (m != "")
        single("Room-wide stop to the last release, 60 Quorvel processes, p99", m " µs",
               a["mqtt_room_stop_60_desks_p50_us"] " µs (p50)", "—", "≤ 50 ms", (m <= 50000) ? "yes" : "no")
    m = a["mqtt_room_acks_60_desks_p99_us"]
    if (m != "")
        single("Room stop to every answer shown in the Room window, 60 desks, p99", m " µs",
               a["mqtt_room_acks_60_desks_p50_us"] " µs (p50)", "—", "≤ 200 ms", (m <= 200000) ? "yes" : "no")
    m = a["mqtt_match_start_spread_60_desks_max_us"]
    if (m != "")
        single("Spread of one match start over 60 desks on one broker, worst", m " µs",
               a["mqtt_match_start_spread_60_desks_p50_us"] " µs (p50)", "—", "≤ 20 ms", (m <= 20000) ? "yes" : "no")
    m = a["mqtt_lookup_longest_turn_ms"]
    if (m != "")
        single("Longest event-loop turn, joining a name the name server never answers", m " ms", "—", "—", "≤ 50 ms",
               (m <= 50) ? "yes" : "no")
    w = a["idle_wakeups_mqtt"]
    if (w != "")
        single("Idle wake-ups a second, MQTT on (keepalive 5 s)", w, b["idle_wakeups_mqtt"] " (same, MQTT off)", "—",
               "< off + 1", (w - b["idle_wakeups_mqtt"] < 1) ? "yes" : "no")
    g = a["guardian_start_us"]
    single("Guardian process: its start beside the app, median", g " µs", "max " b["guardian_start_us"] " µs", "—", "—", "—")
    g = a["guardian_arm_p50_us"]; base = b["guardian_arm_p50_us"]
    single("Guardian process: a press arms it, p50", g " µs", base " µs (exit guard alone)", sprintf("%.1f×", g / base),
           "—", "—")
    g = a["guardian_arm_p99_us"]; base = b["guardian_arm_p99_us"]
    single("Guardian process: a press arms it, p99", g " µs", base " µs (exit guard alone)", sprintf("%.1f×", g / base),
           "< 100 µs", (g < 100) ? "yes" : "no")
    single("Guardian process: a new line passed to it, p50", a["guardian_new_line_p50_us"] " µs", "—", "—", "—", "—")
    g = a["guardian_idle_switches_10s"]
    single("Guardian process: context switches in 10 s idle", g, "—", "—", "0", (g == 0) ? "yes" : "no")
    g = a["child_idle_switches_30s"]
    single("Guardian process of the app on Xvfb: context switches from 2 s to 32 s", g, "—", "—", "0",
           (g == 0) ? "yes" : "no")
    single("Guardian process of the app on Xvfb: resident set 2 s after start, median", a["child_rss_mib"] " MiB", "—",
           "—", "—", "—")
    single("Guardian process: resident set (proportional, private)", a["guardian_memory_kib"] " KiB",
           b["guardian_memory_kib"] " KiB, " t["guardian_memory_kib"] " KiB", "—", "—", "—")
    single("Guardian process: kill -9 to the release at the robot, median", a["guardian_kill_to_release_us"] " µs",
           "max " b["guardian_kill_to_release_us"] " µs", "—", "—", "—")
    g = a["guardian_kill_to_release_loaded_us"]
    if (g != "")
        single("Guardian process: kill -9 to the release, every core busy, p99", b["guardian_kill_to_release_loaded_us"] " µs",
               b["pty_write_to_read_loaded_us"] " µs (a bare pty write to read, same load); " \
               b["killed_process_end_loaded_us"] " µs (the killed process's own end); median " g " µs", "—",
               "< 5000 µs", (b["guardian_kill_to_release_loaded_us"] < 5000) ? "yes" : "no")
    g = a["guardian_kill_to_release_loaded_at_once_us"]
    if (g != "")
        single("Guardian process: kill -9 to the release, every core busy, the robot's side read at once, p99",
               b["guardian_kill_to_release_loaded_at_once_us"] " µs",
               b["pty_write_to_read_loaded_at_once_us"] " µs (a bare pty write to read, the same); median " g " µs",
               "—", "< 5000 µs", (b["guardian_kill_to_release_loaded_at_once_us"] < 5000) ? "yes" : "no")
    g = a["guardian_kill_to_write_loaded_us"]
    if (g != "")
        single("Guardian process: kill -9 to its write of the release, every core busy, p99",
               b["guardian_kill_to_write_loaded_us"] " µs",
               b["killed_process_end_loaded_us"] " µs (the killed process's own end, read at once); median " g " µs",
               "—", "< 5000 µs", (b["guardian_kill_to_write_loaded_us"] < 5000) ? "yes" : "no")
    g = a["flood_growth_kib"]
    single("Flood 30 s: resident-set growth", g " KiB", "—", "—", "≤ 1024 KiB", (g <= 1024) ? "yes" : "no")
    f = a["flood_cpu_pct"]
    single("Flood 30 s: CPU, share of one core", f " %", "—", "—", "< 10 %", (f < 10) ? "yes" : "no")
    if ("flood_monitor_cpu_pct" in a) {
        f = a["flood_monitor_cpu_pct"]
        single("Flood 30 s, the monitor open: CPU, share of one core", f " %", "—", "—", "< 10 %", (f < 10) ? "yes" : "no")
        g = a["flood_monitor_growth_kib"]
        single("Flood 30 s, the monitor open: resident-set growth", g " KiB", "—", "—", "≤ 4096 KiB + view",
               "—")
    }
    if ("flood_log_cpu_pct" in a) {
        f = a["flood_log_cpu_pct"]
        single("Flood 30 s, the session log on: CPU, share of one core", f " %", "—", "—", "< 10 %", (f < 10) ? "yes" : "no")
        single("Flood 30 s, the session log on: resident-set growth", a["flood_log_growth_kib"] " KiB", "—", "—", "—", "—")
    }
    if ("monitor_press_p99_us" in a) {
        m = a["monitor_press_p99_us"]; base = b["monitor_press_p99_us"]
        single("Press to robot with the monitor open, p99", m " µs", base " µs (closed, same run)",
               sprintf("%.2f×", m / base), "≤ 1.1×", (m <= 1.1 * base) ? "yes" : "no")
    }
}
