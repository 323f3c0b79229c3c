#!/usr/bin/env python3
"""docs_check.py BUILD_DIR SOURCE_DIR: the documents say what the programs do.

- Every link between the Markdown pages (README.md, docs/, bench/) reaches a file
  that is there, and every #anchor a heading of it.
- Each program's man page names every option its --help names, and quorvel-ctl's
  every command.
- docs/PROTOCOL.md has a row for every command the running app takes: the app is
  asked (offscreen, with a home and control socket of its own) for its list.
"""
import glob
import json
import os
import re
import shutil
import socket
import subprocess
import sys
import tempfile
import time

build, source = sys.argv[1], sys.argv[2]
failures = []


def fail(words):
    failures.append(words)
    print("FAIL: " + words)


def slug(heading):
    # The anchor a heading gets on the forges that show these pages.
    text = re.sub(r"[`*_]", "", heading.strip().lower())
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def anchors(path):
    found = set()
    fenced = False
    with open(path, encoding="utf-8") as f:
        for line in f:
            if line.startswith("```"):
                fenced = not fenced
            elif not fenced and line.startswith("#"):
                found.add(slug(line.lstrip("#")))
    return found


def check_links():
    pages = [os.path.join(source, "README.md"), os.path.join(source, "bench", "README.md")]
    pages += sorted(glob.glob(os.path.join(source, "docs", "*.md")))
    link = re.compile(r"\]\(([^)\s]+)\)|src=\"([^\"]+)\"")
    for page in pages:
        text = open(page, encoding="utf-8").read()
        # Code blocks hold examples, not links.
        text = re.sub(r"```.*?```", "", text, flags=re.S)
        for m in link.finditer(text):
            target = m.group(1) or m.group(2)
            if re.match(r"[a-z]+:", target):
                continue
            file, _, anchor = target.partition("#")
            where = os.path.normpath(os.path.join(os.path.dirname(page), file)) if file else page
            name = os.path.relpath(page, source)
            if not os.path.exists(where):
                fail(f"{name} links to {target}, which is not there")
            elif anchor and where.endswith(".md") and anchor not in anchors(where):
                fail(f"{name} links to {target}, but {os.path.relpath(where, source)} has no such heading")


def help_of(program):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    done = subprocess.run([os.path.join(build, "bin", program), "--help"], capture_output=True, text=True,
                          env=env, timeout=30)
    return done.stdout + done.stderr


def man_text(program):
    text = open(os.path.join(source, "packaging", program + ".1"), encoding="utf-8").read()
    # The words as they read: no fonts, no escaped hyphens, no quotes around .BR's parts.
    text = re.sub(r"\\f[BIRP]", "", text).replace("\\-", "-").replace('"', "")
    # "start | pause" and "start|pause" are one list of choices.
    return re.sub(r"\s*\|\s*", "|", re.sub(r"\s+", " ", text))


def check_man_pages():
    programs = ["quorvel", "quorvel-ctl"]
    if os.path.exists(os.path.join(build, "bin", "quorvel-robot")):
        programs.append("quorvel-robot")
    for program in programs:
        usage = help_of(program)
        man = man_text(program)
        for option in sorted(set(re.findall(r"(?<![\w-])--[a-z][a-z-]*", usage))):
            if not re.search(re.escape(option) + r"(?![a-z-])", man):
                fail(f"{program}(1) does not name {option}, which {program} --help names")
        if program != "quorvel-ctl":
            continue
        commands = usage.split("Commands:", 1)[1].split("\n\n", 1)[0]
        for line in commands.splitlines():
            # "  robots add NAME ...", "  match start|pause|resume|abort": the command's
            # own words, not its placeholders (capitals) or options.
            m = re.match(r"  ([a-z][a-z-]*)((?: [a-z][a-z|-]*)?)", line)
            if not m:
                continue
            command = (m.group(1) + " " + m.group(2).strip()).strip()
            if not re.search(r"(?<![\w-])" + re.escape(command) + r"(?![\w-])", man):
                fail(f"quorvel-ctl(1) does not describe the command \"{command}\", which --help lists")


def app_commands(tmp):
    home = os.path.join(tmp, "home")
    run = os.path.join(tmp, "run")
    os.makedirs(home)
    os.makedirs(run, mode=0o700)
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen", HOME=home, XDG_CONFIG_HOME=os.path.join(home, ".config"),
               XDG_DATA_HOME=os.path.join(home, ".local", "share"), XDG_RUNTIME_DIR=run)
    path = os.path.join(run, "ctl.sock")
    log = open(os.path.join(tmp, "app.log"), "w")
    app = subprocess.Popen([os.path.join(build, "bin", "quorvel"), "--control", path], stdout=log,
                           stderr=subprocess.STDOUT, env=env)
    try:
        deadline = time.monotonic() + 20
        while True:
            try:
                client = socket.socket(socket.AF_UNIX)
                client.connect(path)
                break
            except OSError:
                client.close()
                if time.monotonic() > deadline or app.poll() is not None:
                    raise RuntimeError("Quorvel did not answer on " + path)
                time.sleep(0.1)
        with client:
            client.settimeout(10)
            client.sendall(b'{"cmd":"no-such-command"}\n')
            reply = json.loads(client.makefile().readline())
        listed = reply["error"].split("is one of: ", 1)[1]
        return [name.strip() for name in listed.split(",")]
    finally:
        app.terminate()
        try:
            app.wait(timeout=10)
        except subprocess.TimeoutExpired:
            app.kill()
            app.wait()
        log.close()


def check_protocol():
    tmp = tempfile.mkdtemp()
    try:
        commands = app_commands(tmp)
    except Exception as error:
        fail(f"could not ask the app for its commands: {error}")
        log = os.path.join(tmp, "app.log")
        if os.path.exists(log):
            print("--- quorvel's output:\n" + "".join(open(log).readlines()[-20:]))
        return
    finally:
        shutil.rmtree(tmp, ignore_errors=True)
    protocol = open(os.path.join(source, "docs", "PROTOCOL.md"), encoding="utf-8").read()
    for command in commands:
        if f"| `{command}` |" not in protocol:
            fail(f"docs/PROTOCOL.md has no row for the command \"{command}\", which the app takes")


check_links()
check_man_pages()
check_protocol()
sys.exit(1 if failures else 0)
