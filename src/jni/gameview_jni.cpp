// The JNI binding of the game view: the native side of gameview.GameView, over the C API alone.
//
// What native code calling Java must get right, and where it is done here:
// - The view's frame thread is attached to the VM once, when it starts, and detached when it
//   ends (threadBegin/threadEnd), never per message. It is attached as a daemon thread: a host
//   whose own threads have all ended lets the VM end even with a view open.
// - When the VM shuts down with a view open (System.exit, or the last thread ended), the Java
//   side's shutdown hook closes it while Java still runs; a view whose frame thread is inside the
//   receiver then (the receiver called System.exit) is left to the library's own end at exit.
// - The receiver class is resolved with Class.forName through the class loader captured when the
//   view was created: a natively attached thread's FindClass only sees the system classes.
// - Each message runs in its own local frame (PushLocalFrame/PopLocalFrame), so no local
//   reference outlives it however many messages come.
// - An exception thrown by the receiver is cleared and logged with the message it interrupted; a
//   missing receiver class or method is logged for that message; the view goes on either way.
// - Strings cross as UTF-16 (GetStringRegion/NewString) converted to and from real UTF-8 here:
//   the JNI "UTF" functions speak modified UTF-8, which differs outside the basic plane and for NUL.
//   An unpaired surrogate becomes U+FFFD; a string holding a NUL is refused (a C string would end
//   there and lose the rest).
#include <gameview/gameview.h>

#include <jni.h>

#include <atomic>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace {

// Set once in JNI_OnLoad together with the classes and method IDs below, then only read. A JavaVM
// pointer may be used from any thread, while a JNIEnv belongs to one, so the callbacks start from
// this to get their own env.
JavaVM* vm = nullptr;
jclass exceptionClass = nullptr; // gameview.GameViewException
jmethodID exceptionInit = nullptr;
jclass classClass = nullptr;     // java.lang.Class
jmethodID forName = nullptr;
jmethodID objectToString = nullptr;
// Element class for the array that nativeTakeLog returns.
jclass stringClass = nullptr;

// ---------------------------------------------------------------- UTF-8 <-> UTF-16

/// Real UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
std::u16string toUtf16(const char* s) {
    // Reads up to the terminating NUL. Example: F0 9F 98 80 gives 0x1F600, which goes out as the
    // surrogate pair D83D DE00.
    std::u16string out;
    const auto* p = reinterpret_cast<const unsigned char*>(s);
    while (*p) {
        char32_t c = *p;
        // Number of continuation bytes still to come; -1 marks a byte that cannot start a
        // sequence, such as a stray continuation byte.
        int extra = 0;
        if (c < 0x80) extra = 0;
        else if ((c & 0xE0) == 0xC0) c &= 0x1F, extra = 1;
        else if ((c & 0xF0) == 0xE0) c &= 0x0F, extra = 2;
        else if ((c & 0xF8) == 0xF0) c &= 0x07, extra = 3;
        else c = 0xFFFD, extra = -1;
        ++p;
        bool ok = extra >= 0;
        for (int i = 0; ok && i < extra; ++i) {
            // The offending byte is not consumed, so it is decoded afresh on the next round: C3 41
            // gives U+FFFD and then 'A'. The terminating NUL fails this test too, which keeps a
            // truncated sequence from reading past the end.
            if ((*p & 0xC0) != 0x80) ok = false;
            else c = (c << 6) | (*p++ & 0x3F);
        }
        // Smallest code point that needs each length, indexed by extra. A longer encoding than
        // necessary is refused: C0 80 decodes to 0, below 0x80, and becomes U+FFFD.
        static constexpr char32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        // The extra > 0 test also keeps -1 from being used as an index. Surrogates encoded
        // directly, such as ED A0 80 for D800, are refused as well.
        if (!ok || (extra > 0 && c < kMin[extra]) || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
        if (c >= 0x10000) {
            // The 20 bits left after the subtraction are split in two: 0x1F600 leaves 0xF600,
            // whose upper ten bits are 0x3D and lower ten 0x200.
            c -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(c));
        }
    }
    return out;
}

/// UTF-16 to real UTF-8; an unpaired surrogate becomes U+FFFD.
std::string toUtf8(const std::u16string& s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        // A high surrogate counts only if a low one follows directly. The i + 1 test comes first
        // so that a high surrogate at the end of the string is not paired with anything.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra ++i then skips
            // the low half, which would otherwise be replaced as unpaired.
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        if (c < 0x80) {
            out.push_back(static_cast<char>(c));
        } else if (c < 0x800) {
            // Two bytes: U+00E9 becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (c >> 6)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else if (c < 0x10000) {
            // Three bytes: U+20AC becomes E2 82 AC.
            out.push_back(static_cast<char>(0xE0 | (c >> 12)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        } else {
            // Four bytes: U+1F600 becomes F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | (c >> 18)));
            out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
        }
    }
    return out;
}

std::string fromJava(JNIEnv* env, jstring s) {
    // A null reference reads as the empty string, so callers that must tell the two apart test for
    // null first; nativePost relies on this for its payload.
    if (!s) return {};
    const jsize n = env->GetStringLength(s);
    std::u16string u(static_cast<std::size_t>(n), u'\0');
    // The region is copied straight into the buffer, so there is nothing to release afterwards.
    // The cast works because jchar and char16_t are both unsigned 16-bit units.
    env->GetStringRegion(s, 0, n, reinterpret_cast<jchar*>(u.data()));
    return toUtf8(u);
}

void throwJava(JNIEnv* env, int code, const std::string& text);

/// A Java string as an argument of the C API; empty (a GameViewException thrown) when it holds a
/// NUL, which a C string would silently end at.
std::optional<std::string> argument(JNIEnv* env, jstring s, const char* what) {
    std::string text = fromJava(env, s);
    if (text.find('\0') != std::string::npos) {
        throwJava(env, GV_ERR_ARGUMENT, std::string(what) + " holds a NUL character (U+0000), which the game view's "
                                                            "strings cannot carry");
        return std::nullopt;
    }
    return text;
}

// Returns a new local reference, or null with a Java exception pending when the string cannot be
// allocated; callers test for that. A null s is taken as empty.
jstring toJava(JNIEnv* env, const char* s) {
    const std::u16string u = toUtf16(s ? s : "");
    return env->NewString(reinterpret_cast<const jchar*>(u.data()), static_cast<jsize>(u.size()));
}

/// The text of a pending exception, which is cleared.
std::string takeException(JNIEnv* env) {
    jthrowable t = env->ExceptionOccurred();
    if (!t) return {};
    // Must come before toString is called: with an exception pending, JNI allows only a few
    // functions, and calling a method is not one of them.
    env->ExceptionClear();
    std::string text = "an exception";
    // toString can itself throw or return null; the text then stays "an exception".
    if (auto s = static_cast<jstring>(env->CallObjectMethod(t, objectToString)); s && !env->ExceptionCheck())
        text = fromJava(env, s);
    // Drops whatever toString threw, so that the caller can go on using env.
    env->ExceptionClear();
    return text;
}

void throwJava(JNIEnv* env, int code, const std::string& text) {
    // An exception already pending is kept, as it is the earlier cause, and creating objects with
    // one pending is not allowed.
    if (env->ExceptionCheck()) return;
    jstring msg = toJava(env, text.c_str());
    if (!msg) return;
    auto ex = static_cast<jthrowable>(env->NewObject(exceptionClass, exceptionInit, static_cast<jint>(code), msg));
    // Throw only marks the exception as pending: native code runs on, so callers have to return by
    // themselves. If NewObject failed, its own exception is the one Java sees.
    if (ex) env->Throw(ex);
}

/// Throws GameViewException for a failed C API call; true when it did.
bool check(JNIEnv* env, int code) {
    if (code == GV_OK) return false;
    // The error text is fetched right after the failed call, before another C API call is made.
    throwJava(env, code, gv_last_error());
    return true;
}

// ---------------------------------------------------------------- one view's binding

struct Binding {
    jobject loader = nullptr; // global reference: the host's class loader
    JNIEnv* frameEnv = nullptr;
    bool attached = false;
    std::atomic<bool> inReceiver{false}; // the frame thread is in the receiver's Java code

    // The receiver last resolved (frame thread only).
    std::string className;
    // Non-null exactly while className and method describe a resolved receiver; holding the class
    // also keeps its method ID valid, since an ID dies when its class is unloaded.
    jclass receiver = nullptr; // global reference
    jmethodID method = nullptr;

    // Guards log, which logLine fills and nativeTakeLog empties, possibly on different threads.
    std::mutex logMutex;
    std::deque<std::string> log;
    // Upper bound on the lines held; once it is reached, the oldest line goes for each new one.
    static constexpr std::size_t kLogLines = 10000;
};

// Guards the map, not the contents of a Binding. Where both locks are needed, this one is taken
// before logMutex.
std::mutex bindingsMutex;
// Keyed by view handle. The unique_ptr keeps each Binding at a fixed address, which matters
// because that address is the user pointer handed to the callbacks.
std::map<jlong, std::unique_ptr<Binding>> bindings;

void threadBegin(void* user) {
    auto* b = static_cast<Binding*>(user);
    JavaVMAttachArgs args{JNI_VERSION_1_6, const_cast<char*>("gameview-frame"), nullptr};
    void* env = nullptr;
    if (vm->AttachCurrentThreadAsDaemon(&env, &args) == JNI_OK) {
        b->frameEnv = static_cast<JNIEnv*>(env);
        b->attached = true;
    } else {
        gv_log(GV_LOG_ERROR, "GameView: the frame thread could not be attached to the Java VM; host messages are lost");
    }
}

void threadEnd(void* user) {
    auto* b = static_cast<Binding*>(user);
    // Without a successful attach there is no env to use and nothing to detach.
    if (!b->attached) return;
    // The global reference has to go while frameEnv is still valid, so detaching comes last.
    if (b->receiver) b->frameEnv->DeleteGlobalRef(b->receiver);
    b->receiver = nullptr;
    b->frameEnv = nullptr;
    b->attached = false;
    vm->DetachCurrentThread();
}

/// The receiver's static method for `cls`, resolved through the host's class loader and kept
/// while the setting names the same class; nullptr (logged) when there is none.
jmethodID resolve(JNIEnv* env, Binding& b, const char* cls, const char* method, const char* value) {
    if (b.receiver && b.className == cls) return b.method;
    if (b.receiver) env->DeleteGlobalRef(b.receiver);
    b.receiver = nullptr;
    b.className.clear();
    if (!*cls) {
        gv_log(GV_LOG_ERROR, (std::string("host message not delivered: the setting host.receiverClass is empty; message: ") + value)
                      .c_str());
        return nullptr;
    }
    jstring name = toJava(env, cls);
    auto found = name ? static_cast<jclass>(env->CallStaticObjectMethod(classClass, forName, name, JNI_TRUE, b.loader))
                      : nullptr;
    if (env->ExceptionCheck() || !found) {
        const std::string why = takeException(env);
        gv_log(GV_LOG_ERROR, ("host message not delivered: no receiver class " + std::string(cls) + " (" + why +
                   "); message: " + value)
                      .c_str());
        return nullptr;
    }
    jmethodID m = env->GetStaticMethodID(found, method, "(Ljava/lang/String;)V");
    if (env->ExceptionCheck() || !m) {
        const std::string why = takeException(env);
        gv_log(GV_LOG_ERROR, ("host message not delivered: " + std::string(cls) + " has no static void " + method + "(String) (" +
                   why + "); message: " + value)
                      .c_str());
        return nullptr;
    }
    b.receiver = static_cast<jclass>(env->NewGlobalRef(found));
    b.className = cls;
    b.method = m;
    return m;
}

void deliver(void* user, const char* cls, const char* method, const char* value) {
    auto* b = static_cast<Binding*>(user);
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) {
        gv_log(GV_LOG_ERROR, (std::string("host message not delivered: sent from a thread the Java VM does not know; message: ") +
                   value)
                      .c_str());
        return;
    }
    if (env->PushLocalFrame(16) != JNI_OK) {
        env->ExceptionClear();
        gv_log(GV_LOG_ERROR, (std::string("host message not delivered: out of memory; message: ") + value).c_str());
        return;
    }
    if (jmethodID m = resolve(env, *b, cls, method, value)) {
        jstring text = toJava(env, value);
        b->inReceiver = true;
        if (text) env->CallStaticVoidMethod(b->receiver, m, text);
        b->inReceiver = false;
        if (env->ExceptionCheck()) {
            const std::string why = takeException(env);
            gv_log(GV_LOG_ERROR, (std::string(cls) + "." + method + " threw " + why + " while receiving the message: " + value)
                          .c_str());
        }
    }
    env->PopLocalFrame(nullptr);
}

/// Keeps the line for takeLog, labelled as standard error shows it ("[warning] ..."); standard
/// error itself is the library's own sink (the setting log.stderr, which the binding turns on).
void logLine(void* user, int level, const char* text) {
    static const char* const kLabels[] = {"[debug] ", "[info] ", "[warning] ", "[error] "};
    auto* b = static_cast<Binding*>(user);
    std::lock_guard lock(b->logMutex);
    if (b->log.size() >= Binding::kLogLines) b->log.pop_front();
    b->log.emplace_back(std::string(kLabels[level < 0 ? 0 : level > 3 ? 3 : level]) + text);
}

} // namespace

extern "C" {

JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* jvm, void*) {
    vm = jvm;
    JNIEnv* env = nullptr;
    // Returning JNI_ERR, here or below, makes loading the library fail in Java, so no native
    // method runs with these globals half set.
    if (jvm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    // FindClass works for gameview classes here because it uses the loader of the class that is
    // loading the library. The result is local, so it is turned into a global reference to outlast
    // this call.
    auto global = [env](const char* name) {
        jclass c = env->FindClass(name);
        return c ? static_cast<jclass>(env->NewGlobalRef(c)) : nullptr;
    };
    exceptionClass = global("gameview/GameViewException");
    classClass = global("java/lang/Class");
    stringClass = global("java/lang/String");
    jclass object = env->FindClass("java/lang/Object");
    if (!exceptionClass || !classClass || !stringClass || !object) return JNI_ERR;
    exceptionInit = env->GetMethodID(exceptionClass, "<init>", "(ILjava/lang/String;)V");
    forName = env->GetStaticMethodID(classClass, "forName", "(Ljava/lang/String;ZLjava/lang/ClassLoader;)Ljava/lang/Class;");
    // Looked up on Object but dispatched virtually, so takeException gets the text of the actual
    // exception class.
    objectToString = env->GetMethodID(object, "toString", "()Ljava/lang/String;");
    env->DeleteLocalRef(object);
    if (!exceptionInit || !forName || !objectToString) return JNI_ERR;
    return JNI_VERSION_1_6;
}

JNIEXPORT jlong JNICALL Java_gameview_GameView_nativeCreate(JNIEnv* env, jclass, jobjectArray keys, jobjectArray values,
                                                             jobject loader) {
    const jsize n = keys ? env->GetArrayLength(keys) : 0;
    if (!values || env->GetArrayLength(values) != n) {
        throwJava(env, GV_ERR_ARGUMENT, "settings keys and values differ in number");
        return 0;
    }
    std::vector<std::string> ks, vs;
    for (jsize i = 0; i < n; ++i) {
        auto k = static_cast<jstring>(env->GetObjectArrayElement(keys, i));
        auto v = static_cast<jstring>(env->GetObjectArrayElement(values, i));
        if (!k || !v) {
            throwJava(env, GV_ERR_ARGUMENT, "a setting key or value is null");
            return 0;
        }
        auto key = argument(env, k, "a setting key");
        auto value = key ? argument(env, v, "a setting value") : std::nullopt;
        if (!value) return 0;
        ks.push_back(std::move(*key));
        vs.push_back(std::move(*value));
        env->DeleteLocalRef(k);
        env->DeleteLocalRef(v);
    }
    std::vector<gv_setting> settings;
    bool stderrSet = false;
    for (std::size_t i = 0; i < ks.size(); ++i) {
        settings.push_back({ks[i].c_str(), vs[i].c_str()});
        stderrSet = stderrSet || ks[i] == "log.stderr";
    }
    // The log goes to standard error as the desktop host writes it, besides takeLog, unless the
    // host says otherwise.
    if (!stderrSet) settings.push_back({"log.stderr", "true"});

    auto b = std::make_unique<Binding>();
    b->loader = loader ? env->NewGlobalRef(loader) : nullptr;
    gv_callbacks cb{deliver, logLine, threadBegin, threadEnd, b.get()};
    gv_view h = 0;
    const int code = gv_create(settings.data(), settings.size(), &cb, &h);
    if (code != GV_OK) {
        const std::string text = gv_last_error();
        if (b->loader) env->DeleteGlobalRef(b->loader);
        throwJava(env, code, text);
        return 0;
    }
    std::lock_guard lock(bindingsMutex);
    bindings[static_cast<jlong>(h)] = std::move(b);
    return static_cast<jlong>(h);
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativePost(JNIEnv* env, jclass, jlong h, jstring name, jstring payload) {
    if (!name) return throwJava(env, GV_ERR_ARGUMENT, "the command name is null");
    auto n = argument(env, name, "the command name");
    auto p = n ? argument(env, payload, "the payload") : std::nullopt;
    if (p) check(env, gv_post(static_cast<gv_view>(h), n->c_str(), p->c_str()));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeSetSetting(JNIEnv* env, jclass, jlong h, jstring key, jstring value) {
    if (!key || !value) return throwJava(env, GV_ERR_ARGUMENT, "the setting key or value is null");
    auto k = argument(env, key, "the setting key");
    auto v = k ? argument(env, value, "the setting value") : std::nullopt;
    if (v) check(env, gv_set_setting(static_cast<gv_view>(h), k->c_str(), v->c_str()));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeEcho(JNIEnv* env, jclass, jlong h, jstring value) {
    if (!value) return throwJava(env, GV_ERR_ARGUMENT, "the value is null");
    if (auto v = argument(env, value, "the value")) check(env, gv_echo(static_cast<gv_view>(h), v->c_str()));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativePointer(JNIEnv* env, jclass, jlong h, jint id, jint action,
                                                              jdouble x, jdouble y) {
    check(env, gv_pointer(static_cast<gv_view>(h), id, action, x, y));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeKey(JNIEnv* env, jclass, jlong h, jstring name, jboolean down) {
    if (!name) return throwJava(env, GV_ERR_ARGUMENT, "the key name is null");
    if (auto n = argument(env, name, "the key name")) check(env, gv_key(static_cast<gv_view>(h), n->c_str(), down ? 1 : 0));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeStep(JNIEnv* env, jclass, jlong h, jdouble seconds) {
    check(env, gv_step(static_cast<gv_view>(h), seconds));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeStart(JNIEnv* env, jclass, jlong h) {
    check(env, gv_start(static_cast<gv_view>(h)));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeStop(JNIEnv* env, jclass, jlong h) {
    check(env, gv_stop(static_cast<gv_view>(h)));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativePause(JNIEnv* env, jclass, jlong h) {
    check(env, gv_pause(static_cast<gv_view>(h)));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeResume(JNIEnv* env, jclass, jlong h) {
    check(env, gv_resume(static_cast<gv_view>(h)));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeResize(JNIEnv* env, jclass, jlong h, jint width, jint height) {
    check(env, gv_resize(static_cast<gv_view>(h), width, height));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeSurfaceLost(JNIEnv* env, jclass, jlong h) {
    check(env, gv_surface_lost(static_cast<gv_view>(h)));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeSurfaceRestored(JNIEnv* env, jclass, jlong h) {
    check(env, gv_surface_restored(static_cast<gv_view>(h)));
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeScreenshot(JNIEnv* env, jclass, jlong h, jstring path) {
    if (!path) return throwJava(env, GV_ERR_ARGUMENT, "the screenshot path is null");
    if (auto p = argument(env, path, "the screenshot path")) check(env, gv_screenshot(static_cast<gv_view>(h), p->c_str()));
}

JNIEXPORT jbyteArray JNICALL Java_gameview_GameView_nativePixels(JNIEnv* env, jclass, jlong h, jintArray size) {
    // The array is an output: it receives width and height, so it is checked before any pixels are
    // fetched.
    if (!size || env->GetArrayLength(size) < 2) {
        throwJava(env, GV_ERR_ARGUMENT, "the size array must hold two numbers");
        return nullptr;
    }
    int w = 0, ht = 0;
    // The first call passes no buffer and only asks for the size; the second fills a buffer of
    // that size.
    if (check(env, gv_pixels(static_cast<gv_view>(h), nullptr, 0, &w, &ht))) return nullptr;
    // Four bytes per pixel, widened to size_t before multiplying: 640 by 480 needs 1,228,800
    // bytes.
    std::vector<unsigned char> px(static_cast<std::size_t>(w) * static_cast<std::size_t>(ht) * 4);
    if (check(env, gv_pixels(static_cast<gv_view>(h), px.data(), px.size(), &w, &ht))) return nullptr;
    const jint dims[2] = {w, ht};
    env->SetIntArrayRegion(size, 0, 2, dims);
    jbyteArray out = env->NewByteArray(static_cast<jsize>(px.size()));
    // When the array cannot be allocated, out is null and the exception is already pending, so
    // null is simply returned.
    if (out) env->SetByteArrayRegion(out, 0, static_cast<jsize>(px.size()), reinterpret_cast<const jbyte*>(px.data()));
    return out;
}

JNIEXPORT jint JNICALL Java_gameview_GameView_nativeCountObjects(JNIEnv* env, jclass, jlong h, jstring tag) {
    if (!tag) {
        throwJava(env, GV_ERR_ARGUMENT, "the tag is null");
        return 0;
    }
    int n = 0;
    if (auto t = argument(env, tag, "the tag")) check(env, gv_count_objects(static_cast<gv_view>(h), t->c_str(), &n));
    return n;
}

JNIEXPORT jint JNICALL Java_gameview_GameView_nativeLinkState(JNIEnv* env, jclass, jlong h, jdoubleArray retry) {
    int state = 0;
    double seconds = 0;
    if (check(env, gv_link_state(static_cast<gv_view>(h), &state, &seconds))) return 0;
    if (retry && env->GetArrayLength(retry) > 0) env->SetDoubleArrayRegion(retry, 0, 1, &seconds);
    return state;
}

JNIEXPORT jobjectArray JNICALL Java_gameview_GameView_nativeTakeLog(JNIEnv* env, jclass, jlong h) {
    std::deque<std::string> lines;
    {
        std::lock_guard lock(bindingsMutex);
        auto it = bindings.find(h);
        if (it == bindings.end()) {
            throwJava(env, GV_ERR_HANDLE, "no open view has the handle " + std::to_string(h));
            return nullptr;
        }
        std::lock_guard logLock(it->second->logMutex);
        // Swapping empties the log in one step, so each line is handed out once and logLine is not
        // held up while the strings are converted below.
        lines.swap(it->second->log);
    }
    jobjectArray out = env->NewObjectArray(static_cast<jsize>(lines.size()), stringClass, nullptr);
    if (!out) return nullptr;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        jstring s = toJava(env, lines[i].c_str());
        if (!s) return nullptr;
        env->SetObjectArrayElement(out, static_cast<jsize>(i), s);
        // Without this, up to 10000 local references could pile up in one call.
        env->DeleteLocalRef(s);
    }
    return out;
}

JNIEXPORT void JNICALL Java_gameview_GameView_nativeClose(JNIEnv* env, jclass, jlong h) {
    // GV_ERR_HANDLE: another thread's close() got there first; closing twice does nothing.
    if (const int code = gv_destroy(static_cast<gv_view>(h)); code != GV_ERR_HANDLE && check(env, code)) return;
    // The frame thread has ended: nothing calls into the binding any more.
    std::unique_ptr<Binding> b;
    {
        std::lock_guard lock(bindingsMutex);
        auto it = bindings.find(h);
        if (it == bindings.end()) return;
        b = std::move(it->second);
        bindings.erase(it);
    }
    if (b->loader) env->DeleteGlobalRef(b->loader);
}

JNIEXPORT jboolean JNICALL Java_gameview_GameView_nativeCloseAtExit(JNIEnv* env, jclass, jlong h) {
    {
        std::lock_guard lock(bindingsMutex);
        auto it = bindings.find(h);
        if (it == bindings.end()) return JNI_TRUE;
        // The receiver called System.exit (or waits for the thread that did): it never returns, and
        // closing would wait for it for ever.
        if (it->second->inReceiver) return JNI_FALSE;
    }
    Java_gameview_GameView_nativeClose(env, nullptr, h);
    return env->ExceptionCheck() ? JNI_FALSE : JNI_TRUE;
}

} // extern "C"
