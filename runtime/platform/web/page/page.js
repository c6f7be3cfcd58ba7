// The page's side of the program, on the browser's own thread: it starts
// the program (age-calculator.js, whose threads are workers), hands it the
// page's keys, shows what it asks for (the picture on the canvas, the
// title, full screen, its boxes as a dialog) and says when it has ended.
// The program runs on its workers; nothing here ever waits: the program
// wakes this side through a word of its memory, awaited with
// Atomics.waitAsync, and this side calls the program's page_* functions,
// none of which waits either (runtime/platform/web/page_entries_web.cpp).
"use strict";

(() => {
    const canvas = document.getElementById("screen");
    const statusLine = document.getElementById("status");
    const box = document.getElementById("box");
    const boxCaption = document.getElementById("box-caption");
    const boxText = document.getElementById("box-text");
    const boxButtons = document.getElementById("box-buttons");
    const context = canvas.getContext("2d", { alpha: false });

    // The tries of the service worker's reload in this tab, so that a
    // worker that cannot isolate the page does not reload it for ever.
    const reloadMark = "age-calculator-isolation-reload";

    const page = {
        program: null, // the Emscripten module once it runs
        wake: null, // the word the program bumps for this side
        picture: null, // ImageData of the canvas's size
        ended: false,
        // Keys down, by KeyboardEvent.code: released when the page loses
        // the keyboard, which then never reports their release.
        keysDown: new Map(),
        // The left Ctrl that came with AltGr is down (its release is not
        // the person's either).
        controlOfAltGraph: false,
    };

    function say(text) {
        statusLine.textContent = text;
    }

    function memory() {
        return page.program.wasmMemory.buffer;
    }

    // Keys the browser keeps for itself: reloading (the way to run the
    // program again), its own full screen and its developer tools.
    function keptByBrowser(event) {
        const code = event.code;
        if (code === "F5" || code === "F11" || code === "F12") {
            return true;
        }
        return event.ctrlKey && (code === "KeyR" || (event.shiftKey && (code === "KeyI" || code === "KeyJ")));
    }

    function lockState(event, name) {
        return event.getModifierState && event.getModifierState(name) ? 1 : 0;
    }

    function sendKey(down, code, key, event) {
        page.program.ccall(
            "page_key", null,
            ["number", "string", "string", "number", "number", "number", "number", "number", "number", "number"],
            [down ? 1 : 0, code, key, event.shiftKey ? 1 : 0, event.ctrlKey ? 1 : 0, event.altKey ? 1 : 0,
                lockState(event, "AltGraph"), lockState(event, "CapsLock"), lockState(event, "NumLock"),
                lockState(event, "ScrollLock")]);
    }

    // Windows reports AltGr as a left Ctrl pressed with it, at the same
    // moment; that Ctrl is no key of the person's, and is taken back.
    function takeBackAltGraphControl(event) {
        const control = page.keysDown.get("ControlLeft");
        if (event.code !== "AltRight" || event.key !== "AltGraph" || !control || control.time !== event.timeStamp) {
            return;
        }
        page.keysDown.delete("ControlLeft");
        page.controlOfAltGraph = true;
        sendKey(false, "ControlLeft", control.key, event);
    }

    function onKey(event, down) {
        if (!page.program || page.ended || box.open || keptByBrowser(event)) {
            return;
        }
        // Escape in full screen is the browser's way out of it.
        if (event.code === "Escape" && document.fullscreenElement) {
            return;
        }
        event.preventDefault();
        if (!down && event.code === "ControlLeft" && page.controlOfAltGraph) {
            page.controlOfAltGraph = false;
            return;
        }
        if (down) {
            takeBackAltGraphControl(event);
            page.keysDown.set(event.code, { key: event.key, time: event.timeStamp });
        } else if (!page.keysDown.delete(event.code)) {
            // Its press went elsewhere (the box's button, another page).
            return;
        }
        sendKey(down, event.code, event.key, event);
    }

    function releaseKeysDown() {
        if (!page.program || page.ended) {
            return;
        }
        const none = { shiftKey: false, ctrlKey: false, altKey: false };
        for (const [code, down] of page.keysDown) {
            sendKey(false, code, down.key, none);
        }
        page.keysDown.clear();
    }

    // The canvas shows one of its pixels on one device pixel.
    function sizeCanvas() {
        if (document.fullscreenElement === canvas) {
            canvas.style.width = "";
            canvas.style.height = "";
            return;
        }
        const ratio = window.devicePixelRatio || 1;
        canvas.style.width = `${canvas.width / ratio}px`;
        canvas.style.height = `${canvas.height / ratio}px`;
    }

    // The rows the program changed since the last look, onto the canvas.
    function drawPicture() {
        const program = page.program;
        if (!program._page_take_screen()) {
            // The program is putting rows in; it wakes this side when done.
            return;
        }
        try {
            const width = program._page_screen_width();
            const height = program._page_screen_height();
            let first = program._page_screen_first_dirty();
            let end = program._page_screen_end_dirty();
            if (width === 0 || height === 0 || first >= end) {
                return;
            }
            if (canvas.width !== width || canvas.height !== height || !page.picture) {
                canvas.width = width;
                canvas.height = height;
                page.picture = context.createImageData(width, height);
                sizeCanvas();
                first = 0;
                end = height;
            }
            const rowBytes = width * 4;
            const pixels = program._page_screen_pixels();
            page.picture.data.set(new Uint8Array(memory(), pixels + first * rowBytes, (end - first) * rowBytes),
                first * rowBytes);
            context.putImageData(page.picture, 0, 0, 0, first, width, end - first);
        } finally {
            program._page_give_screen();
        }
    }

    function reportFullScreenSize() {
        const ratio = window.devicePixelRatio || 1;
        const area = canvas.getBoundingClientRect();
        page.program._page_resized(Math.round(area.width * ratio), Math.round(area.height * ratio));
    }

    function enterFullScreen() {
        if (document.fullscreenElement === canvas) {
            reportFullScreenSize();
            return;
        }
        canvas.requestFullscreen({ navigationUI: "hide" }).catch(() => {
            if (!page.ended) {
                page.program._page_full_screen_ended();
            }
        });
    }

    function leaveFullScreen() {
        if (document.fullscreenElement) {
            document.exitFullscreen().catch(() => {});
        }
    }

    function onFullScreenChange() {
        if (!page.program || page.ended) {
            return;
        }
        if (document.fullscreenElement === canvas) {
            reportFullScreenSize();
        } else {
            sizeCanvas();
            page.program._page_full_screen_ended();
        }
    }

    function answerBox(button) {
        if (box.open) {
            box.close();
        }
        page.program._page_answer_box(button);
    }

    // The program's box: its caption, text and buttons; Return takes the
    // focused button (the first at first), Escape the box's Escape button.
    function showBox() {
        const program = page.program;
        boxCaption.textContent = program.UTF8ToString(program._page_box_caption());
        boxText.textContent = program.UTF8ToString(program._page_box_text());
        boxButtons.replaceChildren();
        const count = program._page_box_button_count();
        for (let i = 0; i < count; ++i) {
            const button = document.createElement("button");
            button.type = "button";
            button.textContent = program.UTF8ToString(program._page_box_button_label(i));
            button.addEventListener("click", () => answerBox(i));
            boxButtons.append(button);
        }
        releaseKeysDown();
        box.showModal();
        if (boxButtons.firstChild) {
            boxButtons.firstChild.focus();
        }
    }

    // Everything the program asked of this side since the last look.
    function serve() {
        const program = page.program;
        const title = program._page_take_title();
        if (title) {
            document.title = program.UTF8ToString(title);
        }
        const fullScreen = program._page_take_full_screen();
        if (fullScreen === 1) {
            enterFullScreen();
        } else if (fullScreen === 0) {
            leaveFullScreen();
        }
        if (program._page_take_box()) {
            showBox();
        }
        drawPicture();
    }

    function watch() {
        if (page.ended) {
            return;
        }
        const seen = Atomics.load(page.wake, 0);
        serve();
        const waiting = Atomics.waitAsync(page.wake, 0, seen);
        if (waiting.async) {
            waiting.value.then(watch);
        } else {
            Promise.resolve().then(watch);
        }
    }

    function ended(text) {
        page.ended = true;
        if (box.open) {
            box.close();
        }
        say(text);
    }

    function start() {
        window.Module = {
            arguments: [],
            print: (text) => console.log(text),
            printErr: (text) => console.warn(text),
            // The end of the run needs no exception to unwind the page's
            // thread: onExit has told the page.
            quit: () => {},
            onRuntimeInitialized() {
                const program = window.Module;
                page.program = program;
                const ratio = window.devicePixelRatio || 1;
                program._page_display(Math.round(ratio * 1000), Math.round(screen.width * ratio),
                    Math.round(screen.height * ratio));
                page.wake = new Int32Array(memory(), program._page_wake_word(), 1);
                say("");
                canvas.focus();
                watch();
            },
            onExit(status) {
                // The last picture stays on the canvas.
                drawPicture();
                ended(`The program has ended (status ${status}). Reload the page to run it again.`);
            },
            onAbort(what) {
                ended(`The program stopped: ${what}. Reload the page to run it again.`);
            },
        };
        const script = document.createElement("script");
        script.src = "age-calculator.js";
        script.onerror = () => ended("The program could not be loaded. Reload the page to try again.");
        document.body.append(script);
    }

    // The program's threads share memory, which a browser allows only in a
    // cross-origin isolated page: where the host does not send the headers
    // that isolate it, the page's service worker adds them, after one
    // reload through it. The worker also keeps the site for use offline.
    async function isolate() {
        const worker = "serviceWorker" in navigator && window.isSecureContext;
        // A page opened from a file, say, gets no service worker.
        const registered = worker ? navigator.serviceWorker.register("service-worker.js").catch(() => null) : null;
        if (window.crossOriginIsolated) {
            sessionStorage.removeItem(reloadMark);
            return true;
        }
        if (!worker || sessionStorage.getItem(reloadMark) || !(await registered)) {
            return false;
        }
        await navigator.serviceWorker.ready;
        sessionStorage.setItem(reloadMark, "1");
        location.reload();
        return new Promise(() => {});
    }

    window.addEventListener("keydown", (event) => onKey(event, true));
    window.addEventListener("keyup", (event) => onKey(event, false));
    window.addEventListener("blur", releaseKeysDown);
    window.addEventListener("resize", () => {
        if (page.program && !page.ended && document.fullscreenElement === canvas) {
            reportFullScreenSize();
        }
    });
    document.addEventListener("fullscreenchange", onFullScreenChange);
    box.addEventListener("cancel", (event) => {
        event.preventDefault();
        answerBox(-1);
    });
    canvas.addEventListener("pointerdown", () => canvas.focus());

    isolate().then((isolated) => {
        if (isolated) {
            start();
        } else {
            say("The program needs a cross-origin isolated page, which this browser or host does not give: " +
                "serve it over HTTPS (or from localhost) with the headers Cross-Origin-Opener-Policy: " +
                "same-origin and Cross-Origin-Embedder-Policy: require-corp.");
        }
    });
})();
