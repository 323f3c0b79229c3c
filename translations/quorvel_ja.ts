<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja_JP" sourcelanguage="en">
<context>
    <name>ControllersWindow</name>
    <message>
        <source>Toggle: one press holds, the next lets go</source>
        <translation>トグル：1回押すと押したまま、もう1回で離す</translation>
    </message>
    <message>
        <source>Repeat</source>
        <translation>リピート</translation>
    </message>
    <message>
        <source>off</source>
        <translation>オフ</translation>
    </message>
    <message>
        <source> ms</source>
        <translation> ミリ秒</translation>
    </message>
    <message>
        <source>While the input is held, the press is sent again this often</source>
        <translation>入力を押している間、この間隔で押す操作をもう一度送ります</translation>
    </message>
    <message>
        <source>Toggle</source>
        <translation>トグル</translation>
    </message>
    <message>
        <source>Repeat:</source>
        <translation>リピート：</translation>
    </message>
    <message>
        <source>Enable input</source>
        <translation>有効化入力</translation>
    </message>
    <message>
        <source>When set, the pad drives only while this input is held</source>
        <translation>設定すると、この入力を押している間だけパッドが操作します</translation>
    </message>
    <message>
        <source>Stick threshold</source>
        <translation>スティックのしきい値</translation>
    </message>
    <message>
        <source>Trigger threshold</source>
        <translation>トリガーのしきい値</translation>
    </message>
    <message>
        <source>Dead zone</source>
        <translation>デッドゾーン</translation>
    </message>
    <message>
        <source>Enable:</source>
        <translation>有効化：</translation>
    </message>
    <message>
        <source>Stick:</source>
        <translation>スティック：</translation>
    </message>
    <message>
        <source>Trigger:</source>
        <translation>トリガー：</translation>
    </message>
    <message>
        <source>Dead zone:</source>
        <translation>デッドゾーン：</translation>
    </message>
    <message>
        <source>Keyboard — the active window&apos;s robot — %1</source>
        <translation>キーボード — アクティブなウインドウのロボット — %1</translation>
    </message>
    <message>
        <source>none</source>
        <translation>なし</translation>
    </message>
    <message>
        <source>enable: the keys drive only while it is held</source>
        <translation>有効化：これを押している間だけキーが操作します</translation>
    </message>
    <message>
        <source>Press the key for %1.</source>
        <translation>%1 にするキーを押してください。</translation>
    </message>
    <message>
        <source>That key is none of the keyboard&apos;s pad keys: %1.</source>
        <translation>そのキーはキーボードのパッド用キーではありません：%1。</translation>
    </message>
    <message>
        <source>Map this pad…</source>
        <translation>このパッドをマッピング…</translation>
    </message>
    <message>
        <source>Skip</source>
        <translation>スキップ</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>キャンセル</translation>
    </message>
    <message>
        <source>Export…</source>
        <translation>書き出し…</translation>
    </message>
    <message>
        <source>Import…</source>
        <translation>読み込み…</translation>
    </message>
    <message>
        <source>Bind by pressing…</source>
        <translation>押して割り当て…</translation>
    </message>
    <message>
        <source>Undo</source>
        <translation>元に戻す</translation>
    </message>
    <message>
        <source>Reset to default</source>
        <translation>既定に戻す</translation>
    </message>
    <message>
        <source>Pads</source>
        <translation>パッド</translation>
    </message>
    <message>
        <source>Profile</source>
        <translation>プロファイル</translation>
    </message>
    <message>
        <source>Bindings</source>
        <translation>割り当て</translation>
    </message>
    <message>
        <source>Input</source>
        <translation>入力</translation>
    </message>
    <message>
        <source>Action</source>
        <translation>動作</translation>
    </message>
    <message>
        <source>Profile:</source>
        <translation>プロファイル:</translation>
    </message>
    <message>
        <source>Undone.</source>
        <translation>元に戻しました。</translation>
    </message>
    <message>
        <source>The pad drives by the default profile.</source>
        <translation>パッドは既定のプロファイルで操作します。</translation>
    </message>
    <message>
        <source>no robot</source>
        <translation>ロボットなし</translation>
    </message>
    <message>
        <source> (unplugged)</source>
        <translation> (未接続)</translation>
    </message>
    <message>
        <source>%1 — needs mapping</source>
        <translation>%1 — マッピングが必要</translation>
    </message>
    <message>
        <source>A pad SDL does not know drives nothing until it is mapped: choose it and press Map this pad.</source>
        <translation>SDL が知らないパッドは、マッピングするまで何も操作しません。そのパッドを選んで「このパッドをマッピング」を押してください。</translation>
    </message>
    <message>
        <source>enable: the pad drives only while it is held</source>
        <translation>有効化: 押している間だけパッドで操作します</translation>
    </message>
    <message>
        <source>, toggle</source>
        <translation>、トグル</translation>
    </message>
    <message>
        <source>, again every %1 ms</source>
        <translation>、%1 ミリ秒ごとに繰り返し</translation>
    </message>
    <message>
        <source>Mapped.</source>
        <translation>マッピングしました。</translation>
    </message>
    <message>
        <source>%1 (%2 of %3)</source>
        <translation>%1 (%3 中 %2)</translation>
    </message>
    <message>
        <source>Press the input for %1 on the pad.</source>
        <translation>パッドで %1 にする入力を押してください。</translation>
    </message>
    <message>
        <source>%1 now: %2</source>
        <translation>%1 は今: %2</translation>
    </message>
    <message>
        <source>%1 was %2; now %3</source>
        <translation>%1 は %2 でした。今は %3</translation>
    </message>
    <message>
        <source>Export profile</source>
        <translation>プロファイルの書き出し</translation>
    </message>
    <message>
        <source>Cannot write %1: %2</source>
        <translation>%1 に書き込めません: %2</translation>
    </message>
    <message>
        <source>Import profiles</source>
        <translation>プロファイルの読み込み</translation>
    </message>
    <message>
        <source>line %1: %2</source>
        <translation>%1 行目: %2</translation>
    </message>
</context>
<context>
    <name>GamepadSource</name>
    <message>
        <source>Gamepads are off: %1. Install SDL 2 (the libsdl2-2.0-0 package) and start Quorvel again; the mouse and the keys drive meanwhile.</source>
        <translation>ゲームパッドは使えません: %1。SDL 2 (libsdl2-2.0-0 パッケージ) をインストールして Quorvel を起動し直してください。それまではマウスとキーで操作できます。</translation>
    </message>
    <message>
        <source>Gamepads are off: SDL cannot start its game controllers (%1). Start Quorvel again; the mouse and the keys drive meanwhile.</source>
        <translation>ゲームパッドは使えません: SDL がゲームコントローラーを開始できません (%1)。Quorvel を起動し直してください。それまではマウスとキーで操作できます。</translation>
    </message>
    <message>
        <source>Quorvel cannot use the gamepad &quot;%1&quot; (%2). Unplug it and plug it in again.</source>
        <translation>Quorvel はゲームパッド「%1」を使えません (%2)。抜いてから挿し直してください。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not a gamepad that SDL knows, so it drives nothing until it is mapped: open Tools › Controllers and press Map this pad.</source>
        <translation>「%1」は SDL が知らないゲームパッドなので、マッピングするまで何も操作しません。ツール › コントローラー… を開いて「このパッドをマッピング」を押してください。</translation>
    </message>
</context>
<context>
    <name>LocalControlServer</name>
    <message>
        <source>cannot make the folder %1: %2</source>
        <translation>フォルダー %1 を作れません: %2</translation>
    </message>
    <message>
        <source>cannot read the folder %1: %2</source>
        <translation>フォルダー %1 を読めません: %2</translation>
    </message>
    <message>
        <source>the path %1 is too long for a socket</source>
        <translation>パス %1 はソケットには長すぎます</translation>
    </message>
    <message>
        <source>cannot lock %1.lock: %2</source>
        <translation>%1.lock をロックできません: %2</translation>
    </message>
    <message>
        <source>another Quorvel already listens at %1</source>
        <translation>別の Quorvel がすでに %1 で待ち受けています</translation>
    </message>
    <message>
        <source>%1 is there and is not a socket</source>
        <translation>%1 がありますが、ソケットではありません</translation>
    </message>
    <message>
        <source>cannot make a socket: %1</source>
        <translation>ソケットを作れません: %1</translation>
    </message>
    <message>
        <source>cannot listen at %1: %2</source>
        <translation>%1 で待ち受けできません: %2</translation>
    </message>
</context>
<context>
    <name>MatchClockView</name>
    <message>
        <source>Match clock</source>
        <translation>試合時計</translation>
    </message>
    <message>
        <source>Round %1 of %2</source>
        <translation>第 %1 ラウンド / 全 %2</translation>
    </message>
    <message>
        <source>Round %1 of %2 — %3</source>
        <translation>第 %1 ラウンド / 全 %2 — %3</translation>
    </message>
</context>
<context>
    <name>MatchWindow</name>
    <message>
        <source>Arm</source>
        <translation>準備</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>開始</translation>
    </message>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Abort</source>
        <translation>中止</translation>
    </message>
    <message>
        <source>Clock View</source>
        <translation>時計表示</translation>
    </message>
    <message>
        <source>Match</source>
        <translation>試合</translation>
    </message>
    <message>
        <source>Robots in the match</source>
        <translation>試合に出るロボット</translation>
    </message>
    <message>
        <source> s</source>
        <translation> 秒</translation>
    </message>
    <message>
        <source>Round length:</source>
        <translation>ラウンドの長さ:</translation>
    </message>
    <message>
        <source>Countdown:</source>
        <translation>カウントダウン:</translation>
    </message>
    <message>
        <source>Rounds:</source>
        <translation>ラウンド数:</translation>
    </message>
    <message>
        <source>Pause between rounds:</source>
        <translation>ラウンド間の休み:</translation>
    </message>
    <message>
        <source>Robots in the match:</source>
        <translation>試合に出るロボット:</translation>
    </message>
    <message>
        <source>Tick the robots that play.</source>
        <translation>試合に出るロボットにチェックを付けてください。</translation>
    </message>
    <message>
        <source>Round %1 of %2: %3, %4 left</source>
        <translation>第 %1 ラウンド / 全 %2: %3、残り %4</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
</context>
<context>
    <name>MonitorWindow</name>
    <message>
        <source>Pause</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>Clear</source>
        <translation>消去</translation>
    </message>
    <message>
        <source>Copy</source>
        <translation>コピー</translation>
    </message>
    <message>
        <source>Save As…</source>
        <translation>名前を付けて保存…</translation>
    </message>
    <message>
        <source>Log to a file</source>
        <translation>ファイルに記録</translation>
    </message>
    <message>
        <source>Monitor — robot %1</source>
        <translation>モニター — ロボット %1</translation>
    </message>
    <message>
        <source>Traffic</source>
        <translation>通信</translation>
    </message>
    <message>
        <source>Both ways</source>
        <translation>双方向</translation>
    </message>
    <message>
        <source>From the robot</source>
        <translation>ロボットから</translation>
    </message>
    <message>
        <source>To the robot</source>
        <translation>ロボットへ</translation>
    </message>
    <message>
        <source>Direction</source>
        <translation>方向</translation>
    </message>
    <message>
        <source>Every source</source>
        <translation>すべての入力元</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>入力元</translation>
    </message>
    <message>
        <source>Since connect</source>
        <translation>接続からの時間</translation>
    </message>
    <message>
        <source>Wall clock</source>
        <translation>時刻</translation>
    </message>
    <message>
        <source>Time</source>
        <translation>時間</translation>
    </message>
    <message>
        <source>Find (Enter)</source>
        <translation>検索 (Enter)</translation>
    </message>
    <message>
        <source>Find</source>
        <translation>検索</translation>
    </message>
    <message numerus="yes">
        <source>The oldest %n line(s) were dropped: the monitor keeps the last %1 lines or 4 MiB.</source>
        <translation>
            <numerusform>古い %n 行を捨てました: モニターは最新の %1 行または 4 MiB までを保持します。</numerusform>
        </translation>
    </message>
    <message>
        <source>Paused: new lines are kept and shown when you go on.</source>
        <translation>一時停止中: 新しい行は保持され、再開すると表示されます。</translation>
    </message>
    <message>
        <source>Driving is not affected.</source>
        <translation>操作には影響しません。</translation>
    </message>
    <message>
        <source>Logging to %1.</source>
        <translation>%1 に記録しています。</translation>
    </message>
    <message>
        <source>Save the traffic</source>
        <translation>通信を保存</translation>
    </message>
    <message>
        <source>Text (*.txt)</source>
        <translation>テキスト (*.txt)</translation>
    </message>
    <message>
        <source>Not saved</source>
        <translation>保存されませんでした</translation>
    </message>
    <message>
        <source>The traffic could not be saved to %1: %2.</source>
        <translation>通信を %1 に保存できませんでした: %2。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is not in the shown lines.</source>
        <translation>表示中の行に「%1」はありません。</translation>
    </message>
    <message>
        <source>mouse</source>
        <translation>マウス</translation>
    </message>
    <message>
        <source>key</source>
        <translation>キー</translation>
    </message>
    <message>
        <source>pad</source>
        <translation>パッド</translation>
    </message>
    <message>
        <source>client</source>
        <translation>クライアント</translation>
    </message>
    <message>
        <source>phone</source>
        <translation>スマートフォン</translation>
    </message>
    <message>
        <source>broker</source>
        <translation>ブローカー</translation>
    </message>
    <message>
        <source>motion</source>
        <translation>モーション</translation>
    </message>
    <message>
        <source>end</source>
        <translation>終了</translation>
    </message>
</context>
<context>
    <name>MotionEnsemble</name>
    <message>
        <source>the loop count must be 1 to %1, or forever</source>
        <translation>繰り返し回数は 1 から %1 まで、または無限にしてください</translation>
    </message>
    <message>
        <source>the speed must be 0.25x to 4x</source>
        <translation>速さは 0.25 倍から 4 倍までにしてください</translation>
    </message>
    <message>
        <source>not connected to a robot</source>
        <translation>ロボットに接続していません</translation>
    </message>
</context>
<context>
    <name>MotionFile</name>
    <message>
        <source>the first line must be &quot;%1&quot;</source>
        <translation>1 行目は「%1」でなければなりません</translation>
    </message>
    <message>
        <source>%1, and the file starts with a byte-order mark (an editor&apos;s &quot;UTF-8 with BOM&quot;): save it as UTF-8 without one</source>
        <translation>%1。ファイルがバイトオーダーマーク (エディターの「BOM 付き UTF-8」) で始まっています: BOM なしの UTF-8 で保存してください</translation>
    </message>
    <message>
        <source>%1, and it is empty</source>
        <translation>%1。その行は空です</translation>
    </message>
    <message>
        <source>%1, not %2</source>
        <translation>%1。%2 ではありません</translation>
    </message>
    <message>
        <source>%1, not %2 (it ends with a space)</source>
        <translation>%1。%2 ではありません (末尾に空白があります)</translation>
    </message>
    <message>
        <source>%1, not %2 (it ends with %3 spaces or tabs)</source>
        <translation>%1。%2 ではありません (末尾に空白またはタブが %3 個あります)</translation>
    </message>
    <message>
        <source>%1, line %2: %3</source>
        <translation>%1、%2 行目: %3</translation>
    </message>
    <message>
        <source>expected &quot;MS WHAT&quot;, such as &quot;400 up&quot;</source>
        <translation>「ミリ秒 動作」の形 (例: 「400 up」) でなければなりません</translation>
    </message>
    <message>
        <source>%1 is not a time in whole milliseconds</source>
        <translation>%1 は整数のミリ秒の時刻ではありません</translation>
    </message>
    <message>
        <source>%1 is past the longest motion, %2 ms</source>
        <translation>%1 はモーションの最大長 %2 ミリ秒を超えています</translation>
    </message>
    <message>
        <source>%1 comes before %2 on the line above</source>
        <translation>%1 は前の行の %2 より前です</translation>
    </message>
    <message>
        <source>%1 is not a button; use one of %2, release or neutral</source>
        <translation>%1 はボタンではありません。%2、release、neutral のいずれかを使ってください</translation>
    </message>
    <message>
        <source>%1: not a regular file</source>
        <translation>%1: 通常のファイルではありません</translation>
    </message>
    <message>
        <source>%1: no such motion</source>
        <translation>%1: そのモーションはありません</translation>
    </message>
    <message>
        <source>%1: larger than %2 MiB</source>
        <translation>%1: %2 MiB より大きいファイルです</translation>
    </message>
</context>
<context>
    <name>MotionLibrary</name>
    <message>
        <source>a motion needs a name</source>
        <translation>モーションには名前が必要です</translation>
    </message>
    <message>
        <source>a name has at most %1 characters</source>
        <translation>名前は %1 文字までです</translation>
    </message>
    <message>
        <source>the name is too long for a file name: %1 bytes with &quot;%2&quot;, at most %3</source>
        <translation>名前がファイル名には長すぎます: 「%2」を付けて %1 バイト、上限は %3 バイトです</translation>
    </message>
    <message>
        <source>a name cannot start with a dot</source>
        <translation>名前はドットで始められません</translation>
    </message>
    <message>
        <source>a name cannot hold &quot;/&quot;, &quot;\&quot; or control characters</source>
        <translation>名前には「/」「\」や制御文字を含められません</translation>
    </message>
    <message>
        <source>a motion named &quot;%1&quot; is already there</source>
        <translation>「%1」という名前のモーションはすでにあります</translation>
    </message>
    <message>
        <source>could not rename &quot;%1&quot; to &quot;%2&quot;</source>
        <translation>「%1」の名前を「%2」に変えられませんでした</translation>
    </message>
    <message>
        <source>could not move &quot;%1&quot; to the trash: %2</source>
        <translation>「%1」をゴミ箱に移せませんでした: %2</translation>
    </message>
    <message>
        <source>could not delete &quot;%1&quot;: %2</source>
        <translation>「%1」を削除できませんでした: %2</translation>
    </message>
</context>
<context>
    <name>MotionsWindow</name>
    <message>
        <source>Motions</source>
        <translation>モーション</translation>
    </message>
    <message>
        <source>&quot;%1&quot; played to its end.</source>
        <translation>「%1」を最後まで再生しました。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; stopped.</source>
        <translation>「%1」を停止しました。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; stopped: the robot was switched.</source>
        <translation>「%1」を停止しました: ロボットが切り替えられました。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; stopped: the pad was used, or the connection ended.</source>
        <translation>「%1」を停止しました: パッドが操作されたか、接続が切れました。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; stopped: not connected.</source>
        <translation>「%1」を停止しました: 接続していません。</translation>
    </message>
    <message>
        <source>Recording what the robot receives…</source>
        <translation>ロボットが受け取る内容を記録しています…</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>モーション</translation>
    </message>
    <message>
        <source>Length</source>
        <translation>長さ</translation>
    </message>
    <message>
        <source>Steps</source>
        <translation>ステップ</translation>
    </message>
    <message>
        <source>Key</source>
        <translation>キー</translation>
    </message>
    <message>
        <source>Record</source>
        <translation>記録</translation>
    </message>
    <message>
        <source>Play</source>
        <translation>再生</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Rename</source>
        <translation>名前を変更</translation>
    </message>
    <message>
        <source>Delete</source>
        <translation>削除</translation>
    </message>
    <message>
        <source>Show in folder</source>
        <translation>フォルダーで表示</translation>
    </message>
    <message>
        <source>Play on</source>
        <translation>再生するロボット</translation>
    </message>
    <message>
        <source>Loop</source>
        <translation>繰り返し</translation>
    </message>
    <message>
        <source>Speed</source>
        <translation>速さ</translation>
    </message>
    <message>
        <source>Hotkey</source>
        <translation>ホットキー</translation>
    </message>
    <message>
        <source>Playing &quot;%1&quot;…</source>
        <translation>「%1」を再生しています…</translation>
    </message>
    <message>
        <source>no robot is ticked to play on</source>
        <translation>再生するロボットにチェックが付いていません</translation>
    </message>
    <message>
        <source>Cannot play &quot;%1&quot;: %2</source>
        <translation>「%1」を再生できません: %2</translation>
    </message>
    <message>
        <source>Playing &quot;%1&quot; on %2…</source>
        <translation>「%1」を %2 で再生しています…</translation>
    </message>
    <message>
        <source>Renamed &quot;%1&quot; to &quot;%2&quot;.</source>
        <translation>「%1」の名前を「%2」に変更しました。</translation>
    </message>
    <message>
        <source>Cannot rename &quot;%1&quot;: %2</source>
        <translation>「%1」の名前を変更できません: %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; moved to the trash.</source>
        <translation>「%1」をゴミ箱に移しました。</translation>
    </message>
    <message>
        <source>Delete %1</source>
        <translation>%1 を削除</translation>
    </message>
    <message>
        <source>&quot;%1&quot; cannot be moved to the trash. Delete it for good?</source>
        <translation>「%1」をゴミ箱に移せません。完全に削除しますか?</translation>
    </message>
    <message>
        <source>&quot;%1&quot; deleted.</source>
        <translation>「%1」を削除しました。</translation>
    </message>
    <message>
        <source>No file manager opened %1</source>
        <translation>%1 を開けるファイルマネージャーがありませんでした</translation>
    </message>
    <message>
        <source>&quot;%1&quot; has no hotkey.</source>
        <translation>「%1」のホットキーを外しました。</translation>
    </message>
    <message>
        <source>%1 plays &quot;%2&quot; while the main window is active.</source>
        <translation>メインウィンドウが前面にある間、%1 で「%2」を再生します。</translation>
    </message>
    <message>
        <source>Recorded &quot;%1&quot;.</source>
        <translation>「%1」を記録しました。</translation>
    </message>
</context>
<context>
    <name>MqttRoom</name>
    <message>
        <source>%1, reason code 0x%2</source>
        <translation>%1、理由コード 0x%2</translation>
    </message>
    <message>
        <source>refused</source>
        <translation>拒否されました</translation>
    </message>
    <message>
        <source>the broker refused this desk the room&apos;s stop %1 (%2): the teacher&apos;s stop cannot reach it; let the desk read that topic</source>
        <translation>ブローカーがこの操作卓にルームの停止 %1 を拒みました (%2): 先生の停止がここに届きません。この操作卓がそのトピックを読めるようにしてください</translation>
    </message>
    <message>
        <source>the broker refuses this desk&apos;s publishes (%1 to %2): the room cannot see its robots; let the desk write under %3</source>
        <translation>ブローカーがこの操作卓の送信を拒んでいます (%2 への %1): ルームからこの操作卓のロボットが見えません。この操作卓が %3 の下に書き込めるようにしてください</translation>
    </message>
    <message>
        <source>another Quorvel (desk %1) is on the prefix %2 too: this desk takes no command there; give each desk a prefix of its own</source>
        <translation>別の Quorvel (操作卓 %1) も接頭辞 %2 を使っています: この操作卓はそこでのコマンドを受け付けません。操作卓ごとに別の接頭辞を付けてください</translation>
    </message>
</context>
<context>
    <name>MqttWindow</name>
    <message>
        <source>MQTT</source>
        <translation>MQTT</translation>
    </message>
    <message>
        <source>Join the broker</source>
        <translation>ブローカーに参加</translation>
    </message>
    <message>
        <source>mqtt://HOST[:PORT] or mqtts://HOST[:PORT]</source>
        <translation>mqtt://ホスト[:ポート] または mqtts://ホスト[:ポート]</translation>
    </message>
    <message>
        <source>let the broker drive the robots</source>
        <translation>ブローカーからロボットを操作させる</translation>
    </message>
    <message>
        <source>Choose…</source>
        <translation>選択…</translation>
    </message>
    <message>
        <source>CA file</source>
        <translation>CA ファイル</translation>
    </message>
    <message>
        <source>Certificates (*.pem *.crt);;All files (*)</source>
        <translation>証明書 (*.pem *.crt);;すべてのファイル (*)</translation>
    </message>
    <message>
        <source>Save and Apply</source>
        <translation>保存して適用</translation>
    </message>
    <message>
        <source>Broker</source>
        <translation>ブローカー</translation>
    </message>
    <message>
        <source>User name</source>
        <translation>ユーザー名</translation>
    </message>
    <message>
        <source>Password</source>
        <translation>パスワード</translation>
    </message>
    <message>
        <source>CA file (TLS)</source>
        <translation>CA ファイル (TLS)</translation>
    </message>
    <message>
        <source>Topic prefix</source>
        <translation>トピックの接頭辞</translation>
    </message>
    <message>
        <source>Room-wide stop</source>
        <translation>会場全体の停止</translation>
    </message>
    <message>
        <source>(kept; type to change)</source>
        <translation>(保存済み。変更するには入力)</translation>
    </message>
    <message>
        <source>Give the user name and password in their own fields.</source>
        <translation>ユーザー名とパスワードはそれぞれの欄に入力してください。</translation>
    </message>
    <message>
        <source>The MQTT settings could not be saved beside %1.</source>
        <translation>MQTT の設定を %1 の隣に保存できませんでした。</translation>
    </message>
    <message>
        <source>Off.</source>
        <translation>オフ。</translation>
    </message>
    <message>
        <source>Connected to %1, but %2.</source>
        <translation>%1 に接続しましたが、%2。</translation>
    </message>
    <message>
        <source>Connected to %1.</source>
        <translation>%1 に接続しました。</translation>
    </message>
    <message>
        <source>Connecting to %1…</source>
        <translation>%1 に接続しています…</translation>
    </message>
    <message>
        <source>Refused: %1.</source>
        <translation>拒否されました: %1。</translation>
    </message>
    <message>
        <source>Lost: %1; trying again.</source>
        <translation>切断されました: %1。再試行しています。</translation>
    </message>
    <message>
        <source>publish each robot&apos;s traffic (PREFIX/ROBOT/traffic)</source>
        <translation>各ロボットの通信を公開する (PREFIX/ROBOT/traffic)</translation>
    </message>
</context>
<context>
    <name>NetworkAddress</name>
    <message>
        <source>it does not start with tcp:// or rfc2217://</source>
        <translation>tcp:// か rfc2217:// で始まっていません</translation>
    </message>
    <message>
        <source>an IPv6 address is written [address]:port</source>
        <translation>IPv6 アドレスは [アドレス]:ポート と書きます</translation>
    </message>
    <message>
        <source>the port number is missing (HOST:PORT)</source>
        <translation>ポート番号がありません (ホスト:ポート)</translation>
    </message>
    <message>
        <source>the host is missing (HOST:PORT)</source>
        <translation>ホストがありません (ホスト:ポート)</translation>
    </message>
    <message>
        <source>the host name is too long</source>
        <translation>ホスト名が長すぎます</translation>
    </message>
    <message>
        <source>the host name holds &quot;%1&quot;</source>
        <translation>ホスト名に「%1」が含まれています</translation>
    </message>
    <message>
        <source>the port must be a number from 1 to 65535</source>
        <translation>ポートは 1 から 65535 までの数でなければなりません</translation>
    </message>
</context>
<context>
    <name>NetworkRobotDialog</name>
    <message>
        <source>Network robot</source>
        <translation>ネットワークロボット</translation>
    </message>
    <message>
        <source>192.168.4.1 or robot.local</source>
        <translation>192.168.4.1 または robot.local</translation>
    </message>
    <message>
        <source>Raw TCP (most WiFi bridges)</source>
        <translation>生の TCP (ほとんどの WiFi ブリッジ)</translation>
    </message>
    <message>
        <source>RFC 2217 (ser2net telnet)</source>
        <translation>RFC 2217 (ser2net の telnet)</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Host:</source>
        <translation>ホスト:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>ポート:</translation>
    </message>
    <message>
        <source>Bridge:</source>
        <translation>ブリッジ:</translation>
    </message>
    <message>
        <source>Type the bridge&apos;s host name or IP address.</source>
        <translation>ブリッジのホスト名または IP アドレスを入力してください。</translation>
    </message>
    <message>
        <source>Not an address: %1.</source>
        <translation>アドレスではありません: %1。</translation>
    </message>
</context>
<context>
    <name>Notices</name>
    <message>
        <source>No serial port</source>
        <translation>シリアルポートがありません</translation>
    </message>
    <message>
        <source>Cannot open %1</source>
        <translation>%1 を開けません</translation>
    </message>
    <message>
        <source>Connection to %1 lost</source>
        <translation>%1 との接続が切れました</translation>
    </message>
    <message>
        <source>The connection to %1 was lost: %2.</source>
        <translation>%1 との接続が切れました: %2。</translation>
    </message>
    <message>
        <source>the device went away or stopped answering</source>
        <translation>デバイスが外されたか、応答しなくなりました</translation>
    </message>
    <message>
        <source>Press Connect when it is back.</source>
        <translation>戻ったら「Connect」を押してください。</translation>
    </message>
    <message>
        <source>Quorvel keeps trying to reconnect for 10 minutes.</source>
        <translation>Quorvel は 10 分間、再接続を試み続けます。</translation>
    </message>
    <message>
        <source>Quorvel will reconnect when it returns within 10 minutes.</source>
        <translation>10 分以内に戻れば、Quorvel は再接続します。</translation>
    </message>
    <message>
        <source>Guardian process ended</source>
        <translation>見張り役のプロセスが終了しました</translation>
    </message>
    <message>
        <source>The guardian process (quorvel-guard), which releases held buttons should Quorvel be killed, ended unexpectedly. A new one was started at once and guards every robot again.</source>
        <translation>Quorvel が強制終了されたときに押したままのボタンを離す見張り役のプロセス (quorvel-guard) が、予期せず終了しました。すぐに新しいものを起動したので、再びすべてのロボットを見張っています。</translation>
    </message>
    <message>
        <source>The guardian process (quorvel-guard), which releases held buttons should Quorvel be killed, ended unexpectedly and could not be started again. If Quorvel is killed now, a held button stays held.</source>
        <translation>Quorvel が強制終了されたときに押したままのボタンを離す見張り役のプロセス (quorvel-guard) が、予期せず終了し、再起動できませんでした。今 Quorvel が強制終了されると、押したままのボタンは押されたままになります。</translation>
    </message>
    <message>
        <source>%1 came back, but reconnecting failed. %2</source>
        <translation>%1 は戻りましたが、再接続に失敗しました。%2</translation>
    </message>
    <message>
        <source>Settings not saved</source>
        <translation>設定は保存されませんでした</translation>
    </message>
    <message>
        <source>Quorvel could not save your settings to %1: %2.

The settings saved before are kept.</source>
        <translation>Quorvel は設定を %1 に保存できませんでした: %2。

以前に保存した設定はそのまま残っています。</translation>
    </message>
</context>
<context>
    <name>OpenFailure</name>
    <message>
        <source>Quorvel cannot open %1</source>
        <translation>Quorvel は %1 を開けません</translation>
    </message>
    <message>
        <source>No serial port is listed. Plug in the robot&apos;s adapter and press Scan, or start Quorvel with --port and the device&apos;s path.</source>
        <translation>シリアルポートが一覧にありません。ロボットのアダプターを挿して「Scan」を押すか、Quorvel を --port とデバイスのパスを付けて起動してください。</translation>
    </message>
    <message>
        <source>%1 is no longer in the port list. Press Scan and choose the robot&apos;s port again.</source>
        <translation>%1 はもうポートの一覧にありません。「Scan」を押して、ロボットのポートを選び直してください。</translation>
    </message>
    <message>
        <source>: there is no such device. Plug in the robot&apos;s adapter (or choose another port), then press Connect again.</source>
        <translation>: そのようなデバイスはありません。ロボットのアダプターを挿して (または別のポートを選んで)、もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>: it is %1, not a serial port. Choose the robot&apos;s serial port.</source>
        <translation>: それは %1 で、シリアルポートではありません。ロボットのシリアルポートを選んでください。</translation>
    </message>
    <message>
        <source>: permission denied. The port belongs to the group &quot;%1&quot;, and your account &quot;%2&quot; is not in it. To join it, type

    sudo usermod -aG %1 $USER

then log out and log in again.</source>
        <translation>: 許可がありません。このポートはグループ「%1」のもので、あなたのアカウント「%2」はそのグループに入っていません。入るには

    sudo usermod -aG %1 $USER

と入力し、ログアウトしてからログインし直してください。</translation>
    </message>
    <message>
        <source>: permission denied. Your account &quot;%2&quot; is in the group &quot;%1&quot; that the port belongs to, but this session started before it joined. Log out and log in again.</source>
        <translation>: 許可がありません。あなたのアカウント「%2」はこのポートのグループ「%1」に入っていますが、このセッションは入る前に始まりました。ログアウトしてからログインし直してください。</translation>
    </message>
    <message>
        <source>: permission denied. Only its owner, &quot;%1&quot;, may open it; your account is &quot;%2&quot;.</source>
        <translation>: 許可がありません。開けるのは所有者の「%1」だけです。あなたのアカウントは「%2」です。</translation>
    </message>
    <message>
        <source>: it is in use by %1. Close that program or its connection, then press Connect again.</source>
        <translation>: %1 が使用中です。そのプログラムか接続を閉じてから、もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>: another program is using it. ModemManager probes a new adapter for a few seconds after it is plugged in: wait and press Connect again. On Ubuntu, brltty takes CH340 and CH341 adapters: remove it with &quot;sudo apt remove brltty&quot;.</source>
        <translation>: 別のプログラムが使用中です。ModemManager は挿したばかりのアダプターを数秒間調べます: 少し待ってから、もう一度「Connect」を押してください。Ubuntu では brltty が CH340 と CH341 のアダプターを取ってしまいます: 「sudo apt remove brltty」で削除してください。</translation>
    </message>
    <message>
        <source>Quorvel cannot open %1 with %2: the port does not take that setting. Choose another and press Connect again.</source>
        <translation>Quorvel は %1 を %2 で開けません: このポートはその設定を受け付けません。別の設定を選んで、もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>: the Bluetooth port is not bound to a module. Pair the robot&apos;s module, then bind it, for example

    sudo rfcomm bind %1 MODULE-ADDRESS

and press Connect again.</source>
        <translation>: この Bluetooth ポートはモジュールに結び付けられていません。ロボットのモジュールをペアリングしてから、たとえば

    sudo rfcomm bind %1 MODULE-ADDRESS

で結び付け、もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>: the robot&apos;s Bluetooth module does not answer (%1). It is off, out of range, or connected to another device: switch it on, bring it closer and press Connect again.</source>
        <translation>: ロボットの Bluetooth モジュールが応答しません (%1)。電源が切れているか、範囲外か、別のデバイスに接続されています: 電源を入れて近づけ、もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>no reason given</source>
        <translation>理由は不明です</translation>
    </message>
    <message>
        <source>Quorvel cannot reach %1: the name &quot;%2&quot; is not found. Check the bridge&apos;s name, or use its IP address, and press Connect again.</source>
        <translation>Quorvel は %1 に届きません: 名前「%2」が見つかりません。ブリッジの名前を確かめるか IP アドレスを使って、もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>Quorvel cannot reach %1: the connection was refused. Nothing listens at %2: check the port number and that the bridge is running.</source>
        <translation>Quorvel は %1 に届きません: 接続を拒否されました。%2 では何も待ち受けていません: ポート番号と、ブリッジが動いていることを確かめてください。</translation>
    </message>
    <message>
        <source>Quorvel cannot reach %1: there is no route to %2. Check that this computer is on the bridge&apos;s network (its WiFi joined) and that the bridge is on.</source>
        <translation>Quorvel は %1 に届きません: %2 への経路がありません。このコンピューターがブリッジのネットワークにいること (その WiFi に接続していること) と、ブリッジの電源が入っていることを確かめてください。</translation>
    </message>
    <message>
        <source>Quorvel cannot reach %1: %2 did not answer in time. The bridge may be off, out of range, or on another network.</source>
        <translation>Quorvel は %1 に届きません: %2 が時間内に応答しませんでした。ブリッジの電源が切れているか、範囲外か、別のネットワークにあるのかもしれません。</translation>
    </message>
    <message>
        <source>the bridge</source>
        <translation>ブリッジ</translation>
    </message>
    <message>
        <source>The bridge at %1 closed the connection. It may serve one client at a time (is another program connected?) or it restarted. Press Connect again.</source>
        <translation>%1 のブリッジが接続を閉じました。一度に 1 つのクライアントしか受け付けないか (別のプログラムが接続していませんか?)、再起動したのかもしれません。もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>The bridge at %1 refused a line setting: %2. Choose another and press Connect again.</source>
        <translation>%1 のブリッジが回線の設定を拒否しました: %2。別の設定を選んで、もう一度「Connect」を押してください。</translation>
    </message>
    <message>
        <source>: robot &quot;%1&quot; is using it. Disconnect that robot first, or choose another port.</source>
        <translation>: ロボット「%1」が使用中です。先にそのロボットの接続を切るか、別のポートを選んでください。</translation>
    </message>
    <message>
        <source>: %1.</source>
        <translation>: %1。</translation>
    </message>
</context>
<context>
    <name>PadBindings</name>
    <message>
        <source>Quorvel could not write the pads file %1, so which pad drives which robot will not be kept. Make room on the disk or let Quorvel write that folder, then bind a pad again.</source>
        <translation>Quorvel はパッドのファイル %1 を書き込めなかったため、どのパッドがどのロボットを操作するかは保存されません。ディスクを空けるか、そのフォルダーに Quorvel が書き込めるようにしてから、もう一度パッドを割り当ててください。</translation>
    </message>
</context>
<context>
    <name>PadHold</name>
    <message>
        <source>stopped: resume at the desk</source>
        <translation>停止中: 操作卓で再開してください</translation>
    </message>
</context>
<context>
    <name>PadMapper</name>
    <message>
        <source>Press the button for △ (top)</source>
        <translation>△ (上) にするボタンを押してください</translation>
    </message>
    <message>
        <source>Press the button for ◯ (right)</source>
        <translation>◯ (右) にするボタンを押してください</translation>
    </message>
    <message>
        <source>Press the button for × (bottom)</source>
        <translation>× (下) にするボタンを押してください</translation>
    </message>
    <message>
        <source>Press the button for □ (left)</source>
        <translation>□ (左) にするボタンを押してください</translation>
    </message>
    <message>
        <source>Press the D-pad up</source>
        <translation>十字キーの上を押してください</translation>
    </message>
    <message>
        <source>Press the D-pad down</source>
        <translation>十字キーの下を押してください</translation>
    </message>
    <message>
        <source>Press the D-pad left</source>
        <translation>十字キーの左を押してください</translation>
    </message>
    <message>
        <source>Press the D-pad right</source>
        <translation>十字キーの右を押してください</translation>
    </message>
    <message>
        <source>Press L1</source>
        <translation>L1 を押してください</translation>
    </message>
    <message>
        <source>Press R1</source>
        <translation>R1 を押してください</translation>
    </message>
    <message>
        <source>Press L2</source>
        <translation>L2 を押してください</translation>
    </message>
    <message>
        <source>Press R2</source>
        <translation>R2 を押してください</translation>
    </message>
    <message>
        <source>Press the small centre button on the left (select)</source>
        <translation>中央左の小さいボタン (select) を押してください</translation>
    </message>
    <message>
        <source>Press the small centre button on the right (start)</source>
        <translation>中央右の小さいボタン (start) を押してください</translation>
    </message>
    <message>
        <source>Press the centre button (NEUTRAL)</source>
        <translation>中央のボタン (NEUTRAL) を押してください</translation>
    </message>
    <message>
        <source>Push the left stick left</source>
        <translation>左スティックを左に倒してください</translation>
    </message>
    <message>
        <source>Push the left stick up</source>
        <translation>左スティックを上に倒してください</translation>
    </message>
    <message>
        <source>Push the right stick left</source>
        <translation>右スティックを左に倒してください</translation>
    </message>
    <message>
        <source>Push the right stick up</source>
        <translation>右スティックを上に倒してください</translation>
    </message>
</context>
<context>
    <name>PadView</name>
    <message>
        <source>Live pad</source>
        <translation>パッドの状態</translation>
    </message>
</context>
<context>
    <name>PortName</name>
    <message>
        <source>a port needs a name</source>
        <translation>ポートには名前が必要です</translation>
    </message>
    <message>
        <source>a port&apos;s name cannot hold a line break or another control character, and %1 holds %2</source>
        <translation>ポートの名前には改行などの制御文字を含められませんが、%1 には %2 が含まれています</translation>
    </message>
    <message>
        <source>a port&apos;s name has at most %1 bytes</source>
        <translation>ポートの名前は %1 バイトまでです</translation>
    </message>
</context>
<context>
    <name>QMessageBox</name>
    <message>
        <source>Quorvel needs your attention</source>
        <translation>Quorvel からのお知らせ</translation>
    </message>
</context>
<context>
    <name>QObject</name>
    <message>
        <source>no match</source>
        <translation>試合なし</translation>
    </message>
    <message>
        <source>armed: waiting for the start</source>
        <translation>準備完了: 開始待ち</translation>
    </message>
    <message>
        <source>starting</source>
        <translation>開始中</translation>
    </message>
    <message>
        <source>running</source>
        <translation>進行中</translation>
    </message>
    <message>
        <source>paused by the referee</source>
        <translation>審判が一時停止中</translation>
    </message>
    <message>
        <source>: the next round starts soon</source>
        <translation>: まもなく次のラウンドが始まります</translation>
    </message>
    <message>
        <source>over</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>standing still</source>
        <translation>静止中</translation>
    </message>
</context>
<context>
    <name>ReconnectPolicy</name>
    <message>
        <source>the bridge closed the connection</source>
        <translation>ブリッジが接続を閉じました</translation>
    </message>
    <message>
        <source>the bridge stopped answering</source>
        <translation>ブリッジが応答しなくなりました</translation>
    </message>
    <message>
        <source>the network lost its way to the bridge</source>
        <translation>ネットワークがブリッジへの経路を失いました</translation>
    </message>
    <message>
        <source>the connection failed</source>
        <translation>接続に失敗しました</translation>
    </message>
</context>
<context>
    <name>RemoteWindow</name>
    <message>
        <source>Let phones on this network drive the robot</source>
        <translation>このネットワーク上のスマートフォンからロボットを操作させる</translation>
    </message>
    <message>
        <source>The code pairs a phone for the robot:</source>
        <translation>このコードでスマートフォンをロボットとペアにします:</translation>
    </message>
    <message>
        <source>New Code</source>
        <translation>新しいコード</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>アドレス</translation>
    </message>
    <message>
        <source>Browser</source>
        <translation>ブラウザー</translation>
    </message>
    <message>
        <source>Robot</source>
        <translation>ロボット</translation>
    </message>
    <message>
        <source>Last seen</source>
        <translation>最終確認</translation>
    </message>
    <message>
        <source>Address:</source>
        <translation>アドレス:</translation>
    </message>
    <message>
        <source>Port:</source>
        <translation>ポート:</translation>
    </message>
    <message>
        <source>Paired devices:</source>
        <translation>ペアになったデバイス:</translation>
    </message>
    <message>
        <source>This machine only (%1)</source>
        <translation>このマシンのみ (%1)</translation>
    </message>
    <message>
        <source>All addresses (%1)</source>
        <translation>すべてのアドレス (%1)</translation>
    </message>
    <message>
        <source>Serving on %1, this machine alone: no phone can reach it. Open the address in a browser here, or switch off and pick an address on the network.</source>
        <translation>%1 で公開中ですが、このマシンからのみです: スマートフォンからは届きません。このマシンのブラウザーでアドレスを開くか、オフにしてネットワーク上のアドレスを選んでください。</translation>
    </message>
    <message>
        <source>Serving on %1. Scan the code with the phone&apos;s camera, or open the address in its browser: each code pairs one device, once, within 10 minutes.</source>
        <translation>%1 で公開中です。スマートフォンのカメラでコードを読み取るか、そのブラウザーでアドレスを開いてください: 1 つのコードで、10 分以内に 1 回だけ、1 台のデバイスをペアにできます。</translation>
    </message>
    <message>
        <source>Off: no phone can reach Quorvel.</source>
        <translation>オフ: どのスマートフォンも Quorvel に届きません。</translation>
    </message>
    <message>
        <source>Revoke</source>
        <translation>取り消し</translation>
    </message>
    <message>
        <source>Referee code</source>
        <translation>審判用コード</translation>
    </message>
    <message>
        <source>The referee&apos;s code: its phone drives no robot; it starts, pauses, resumes and stops the match armed here.</source>
        <translation>審判用のコード: そのスマートフォンはロボットを操作せず、ここで準備した試合を開始・一時停止・再開・中止します。</translation>
    </message>
    <message>
        <source>Referee</source>
        <translation>審判</translation>
    </message>
</context>
<context>
    <name>RobotFleet</name>
    <message>
        <source>Robot &quot;%1&quot; as it is now will not be there at the next start: %2. Make room on the disk or let Quorvel write that folder, then change the robot again to keep it.</source>
        <translation>ロボット「%1」の今の設定は次の起動時には残りません: %2。ディスクを空けるか、そのフォルダーに Quorvel が書き込めるようにしてから、もう一度ロボットを変更して保存してください。</translation>
    </message>
    <message>
        <source>No control socket: %1. Scripts (quorvel-ctl) cannot reach this window. If another Quorvel is running, use that one, or quit it and start this one again.</source>
        <translation>制御ソケットがありません: %1。スクリプト (quorvel-ctl) はこのウィンドウに届きません。別の Quorvel が動いていればそちらを使うか、それを終了してからこちらを起動し直してください。</translation>
    </message>
    <message>
        <source>No phone remote: %1. Choose another port in the phone remote&apos;s window (Ctrl+P).</source>
        <translation>スマートフォン操作は使えません: %1。スマートフォン操作のウィンドウ (Ctrl+P) で別のポートを選んでください。</translation>
    </message>
    <message>
        <source>%1, so no robot was read from it, and it is left as it is (%2)</source>
        <translation>%1。そのためロボットは読み込まれず、ファイルはそのままです (%2)</translation>
    </message>
    <message>
        <source>%1, so no robot was read from it; it is kept as %2</source>
        <translation>%1。そのためロボットは読み込まれませんでした。ファイルは %2 として残してあります</translation>
    </message>
    <message>
        <source>%1, line %2, is kept as it is but not used: %3</source>
        <translation>%1 の %2 行目はそのまま残しますが、使いません: %3</translation>
    </message>
    <message>
        <source>%1: %2 more lines are kept as they are but not used</source>
        <translation>%1: ほかに %2 行をそのまま残しますが、使いません</translation>
    </message>
    <message>
        <source>there is already a robot named &quot;%1&quot;</source>
        <translation>「%1」という名前のロボットはすでにあります</translation>
    </message>
    <message>
        <source>Quorvel drives at most %1 robots</source>
        <translation>Quorvel が操作できるロボットは %1 台までです</translation>
    </message>
    <message>
        <source>the robots file already keeps a robot named &quot;%1&quot; (another Quorvel added it)</source>
        <translation>ロボットファイルにはすでに「%1」という名前のロボットがあります (別の Quorvel が追加しました)</translation>
    </message>
    <message>
        <source>the robots file already keeps %1 robots</source>
        <translation>ロボットファイルにはすでに %1 台のロボットがあります</translation>
    </message>
    <message>
        <source>robot &quot;%1&quot; not added: %2</source>
        <translation>ロボット「%1」は追加されませんでした: %2</translation>
    </message>
    <message>
        <source>no robot named &quot;%1&quot;</source>
        <translation>「%1」という名前のロボットはありません</translation>
    </message>
    <message>
        <source>the first robot cannot be removed</source>
        <translation>最初のロボットは削除できません</translation>
    </message>
    <message>
        <source>robot &quot;%1&quot; not removed: %2</source>
        <translation>ロボット「%1」は削除されませんでした: %2</translation>
    </message>
    <message>
        <source>no such robot</source>
        <translation>そのロボットはありません</translation>
    </message>
    <message>
        <source>the first robot keeps its name</source>
        <translation>最初のロボットの名前は変えられません</translation>
    </message>
    <message>
        <source>the robots file already keeps a robot named &quot;%1&quot;</source>
        <translation>ロボットファイルにはすでに「%1」という名前のロボットがあります</translation>
    </message>
    <message>
        <source>the first robot keeps its colour</source>
        <translation>最初のロボットの色は変えられません</translation>
    </message>
    <message>
        <source>a colour is #rrggbb</source>
        <translation>色は #rrggbb の形で指定します</translation>
    </message>
    <message>
        <source>no robot named &quot;%1&quot;; the robots are: %2</source>
        <translation>「%1」という名前のロボットはありません。ロボットは %2 です</translation>
    </message>
    <message>
        <source>no robot to play on</source>
        <translation>再生するロボットがありません</translation>
    </message>
    <message>
        <source>not connected: %1</source>
        <translation>接続していません: %1</translation>
    </message>
</context>
<context>
    <name>RobotSessionLog</name>
    <message>
        <source>The session log %1 could not be written: %2.</source>
        <translation>セッションログ %1 に書き込めませんでした: %2。</translation>
    </message>
    <message>
        <source>The session log has no folder to go to.</source>
        <translation>セッションログを置くフォルダーがありません。</translation>
    </message>
    <message>
        <source>The session log&apos;s folder %1 could not be made: %2.</source>
        <translation>セッションログのフォルダー %1 を作れませんでした: %2。</translation>
    </message>
    <message>
        <source>The session log %1 could not be opened: %2.</source>
        <translation>セッションログ %1 を開けませんでした: %2。</translation>
    </message>
</context>
<context>
    <name>RobotStation</name>
    <message>
        <source>Nothing reached the robot while recording.</source>
        <translation>記録中にロボットへ何も送られませんでした。</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written: %2; nor &quot;%3&quot;: %4</source>
        <translation>「%1」を書き込めませんでした: %2。「%3」も書き込めませんでした: %4</translation>
    </message>
    <message>
        <source>&quot;%1&quot; could not be written: %2; the recording is kept as &quot;%3&quot;</source>
        <translation>「%1」を書き込めませんでした: %2。記録は「%3」として保存しました</translation>
    </message>
</context>
<context>
    <name>RobotsFile</name>
    <message>
        <source>it is not UTF-8 text</source>
        <translation>UTF-8 のテキストではありません</translation>
    </message>
    <message>
        <source>it has %1 tab-separated fields, not the 4 of a robot (name, colour, model, port)</source>
        <translation>タブ区切りの欄が %1 個あり、ロボットの 4 個 (名前、色、モデル、ポート) ではありません</translation>
    </message>
    <message>
        <source>a robot named %1 is already there</source>
        <translation>%1 という名前のロボットはすでにあります</translation>
    </message>
    <message>
        <source>the colour %1 is not #rrggbb</source>
        <translation>色 %1 は #rrggbb の形ではありません</translation>
    </message>
    <message>
        <source>the model %1 is neither xero nor zak</source>
        <translation>モデル %1 は xero でも zak でもありません</translation>
    </message>
    <message>
        <source>the port: %1</source>
        <translation>ポート: %1</translation>
    </message>
    <message>
        <source>a robot&apos;s name cannot be empty</source>
        <translation>ロボットの名前は空にできません</translation>
    </message>
    <message>
        <source>a robot&apos;s name has at most %1 characters</source>
        <translation>ロボットの名前は %1 文字までです</translation>
    </message>
    <message>
        <source>a robot&apos;s name cannot begin or end with a space</source>
        <translation>ロボットの名前の先頭と末尾には空白を置けません</translation>
    </message>
    <message>
        <source>a robot&apos;s name must be valid text</source>
        <translation>ロボットの名前は正しい文字列でなければなりません</translation>
    </message>
    <message>
        <source>a robot&apos;s name cannot hold control characters</source>
        <translation>ロボットの名前には制御文字を含められません</translation>
    </message>
    <message>
        <source>a robot&apos;s name cannot hold a noncharacter (U+%1)</source>
        <translation>ロボットの名前には非文字 (U+%1) を含められません</translation>
    </message>
    <message>
        <source>it begins with a tab, yet is not a robot&apos;s line settings (&quot;\tline\t...&quot;)</source>
        <translation>タブで始まっていますが、ロボットの回線設定 (&quot;	line	...&quot;) ではありません</translation>
    </message>
    <message>
        <source>%1=%2 is not a setting the panel offers</source>
        <translation>%1=%2 はパネルにない設定です</translation>
    </message>
    <message>
        <source>its line settings lack some of baud, bits, parity, stop, xon, cts and dtr</source>
        <translation>回線設定に baud、bits、parity、stop、xon、cts、dtr のどれかがありません</translation>
    </message>
    <message>
        <source>it is cut short: the file ends inside it</source>
        <translation>途中で切れています: ファイルがその行の途中で終わっています</translation>
    </message>
    <message>
        <source>its line settings follow no robot&apos;s line</source>
        <translation>この回線設定はどのロボットの行にも続いていません</translation>
    </message>
    <message>
        <source>Quorvel keeps at most %1 robots besides the first</source>
        <translation>Quorvel が保存するのは最初のロボットのほかに %1 台までです</translation>
    </message>
</context>
<context>
    <name>RobotsWindow</name>
    <message>
        <source>Identify</source>
        <translation>識別</translation>
    </message>
    <message>
        <source>Monitor</source>
        <translation>モニター</translation>
    </message>
    <message>
        <source>Colour of robot %1: %2</source>
        <translation>ロボット %1 の色: %2</translation>
    </message>
    <message>
        <source>Identify robot %1</source>
        <translation>ロボット %1 を識別</translation>
    </message>
    <message>
        <source>Robots</source>
        <translation>ロボット</translation>
    </message>
    <message>
        <source>STOP ALL</source>
        <translation>すべて停止</translation>
    </message>
    <message>
        <source>Every motion stops and every robot gets its release (Ctrl+Shift+Backspace)</source>
        <translation>すべてのモーションを止め、すべてのロボットにボタンを離す指令を送ります (Ctrl+Shift+Backspace)</translation>
    </message>
    <message>
        <source>Resume</source>
        <translation>再開</translation>
    </message>
    <message>
        <source>Name</source>
        <translation>名前</translation>
    </message>
    <message>
        <source>Colour</source>
        <translation>色</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>Model</source>
        <translation>機種</translation>
    </message>
    <message>
        <source>Connected</source>
        <translation>接続</translation>
    </message>
    <message>
        <source>Held</source>
        <translation>押下中</translation>
    </message>
    <message>
        <source>Motion</source>
        <translation>モーション</translation>
    </message>
    <message>
        <source>Inputs</source>
        <translation>入力</translation>
    </message>
    <message>
        <source>Add</source>
        <translation>追加</translation>
    </message>
    <message>
        <source>Remove…</source>
        <translation>削除…</translation>
    </message>
    <message>
        <source>Bind Pad</source>
        <translation>パッドを割り当て</translation>
    </message>
    <message>
        <source>Then press any button on the pad you want for the selected robot</source>
        <translation>続けて、選んだロボットに使うパッドのボタンをどれか押してください</translation>
    </message>
    <message>
        <source>Show Window</source>
        <translation>ウィンドウを表示</translation>
    </message>
    <message>
        <source>Robot not added</source>
        <translation>ロボットは追加されませんでした</translation>
    </message>
    <message>
        <source>Press any button on the pad you want for robot &quot;%1&quot;</source>
        <translation>ロボット「%1」に使うパッドのボタンをどれか押してください</translation>
    </message>
    <message>
        <source>The pad now drives robot &quot;%1&quot;</source>
        <translation>このパッドでロボット「%1」を操作します</translation>
    </message>
    <message>
        <source>Not bound, so driving no robot: %1. Select a robot and press Bind Pad, then a button on the pad.</source>
        <translation>割り当てがないため、どのロボットも操作しません: %1。ロボットを選んで「パッドを割り当て」を押し、続けてパッドのボタンを押してください。</translation>
    </message>
    <message>
        <source>The first robot: the settings file&apos;s</source>
        <translation>最初のロボット: 設定ファイルのロボットです</translation>
    </message>
    <message>
        <source>its window&apos;s mouse and keys</source>
        <translation>そのウィンドウのマウスとキー</translation>
    </message>
    <message>
        <source>a phone</source>
        <translation>スマートフォン 1 台</translation>
    </message>
    <message>
        <source>%1 phones</source>
        <translation>スマートフォン %1 台</translation>
    </message>
    <message>
        <source>Broker: %1.</source>
        <translation>ブローカー: %1。</translation>
    </message>
    <message>
        <source>Name not changed</source>
        <translation>名前は変更されませんでした</translation>
    </message>
    <message>
        <source>Robot colour</source>
        <translation>ロボットの色</translation>
    </message>
    <message>
        <source>Colour not changed</source>
        <translation>色は変更されませんでした</translation>
    </message>
    <message>
        <source>Remove robot %1?</source>
        <translation>ロボット %1 を削除しますか?</translation>
    </message>
    <message>
        <source>Robot &quot;%1&quot; gets its release, its port closes and it is no longer kept.</source>
        <translation>ロボット「%1」にボタンを離す指令を送り、ポートを閉じ、以後は保存しません。</translation>
    </message>
    <message>
        <source>Robot not removed</source>
        <translation>ロボットは削除されませんでした</translation>
    </message>
    <message>
        <source>Make Default</source>
        <translation>既定にする</translation>
    </message>
    <message>
        <source>Commands that name no robot go to the selected robot</source>
        <translation>ロボットを指定しないコマンドは選択したロボットに送られます</translation>
    </message>
    <message>
        <source>Commands that name no robot now go to robot &quot;%1&quot;</source>
        <translation>ロボットを指定しないコマンドはロボット「%1」に送られます</translation>
    </message>
    <message>
        <source>Not the default robot</source>
        <translation>既定のロボットにできませんでした</translation>
    </message>
    <message>
        <source>connected</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>connecting</source>
        <translation>接続しています</translation>
    </message>
</context>
<context>
    <name>RoomWatch</name>
    <message>
        <source>the broker refused the room&apos;s stop to this desk&apos;s user (reason code 0x%1)</source>
        <translation>ブローカーがこのデスクのユーザーによるルームの停止を拒否しました (理由コード 0x%1)</translation>
    </message>
    <message>
        <source>not connected to the broker: the room&apos;s stop did not go</source>
        <translation>ブローカーに接続していません: ルームの停止は送られませんでした</translation>
    </message>
</context>
<context>
    <name>RoomWindow</name>
    <message>
        <source>connected</source>
        <translation>接続中</translation>
    </message>
    <message>
        <source>not connected</source>
        <translation>未接続</translation>
    </message>
    <message>
        <source>held</source>
        <translation>押下中</translation>
    </message>
    <message>
        <source>, </source>
        <comment>between a robot&apos;s states</comment>
        <translation>、</translation>
    </message>
    <message>
        <source>idle</source>
        <translation>待機</translation>
    </message>
    <message>
        <source>armed</source>
        <translation>準備完了</translation>
    </message>
    <message>
        <source>countdown</source>
        <translation>カウントダウン</translation>
    </message>
    <message>
        <source>running</source>
        <translation>進行中</translation>
    </message>
    <message>
        <source>paused</source>
        <translation>一時停止</translation>
    </message>
    <message>
        <source>between</source>
        <translation>ラウンド間</translation>
    </message>
    <message>
        <source>over</source>
        <translation>終了</translation>
    </message>
    <message>
        <source>online</source>
        <translation>オンライン</translation>
    </message>
    <message>
        <source>offline</source>
        <translation>オフライン</translation>
    </message>
    <message>
        <source>Desk / robot</source>
        <translation>デスク / ロボット</translation>
    </message>
    <message>
        <source>State</source>
        <translation>状態</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>停止</translation>
    </message>
    <message>
        <source>Stop the room</source>
        <translation>ルームを停止</translation>
    </message>
    <message>
        <source>No match on the broker</source>
        <translation>ブローカーに試合はありません</translation>
    </message>
    <message>
        <source>Match: %1, round %2 of %3</source>
        <translation>試合: %1、%3 ラウンド中 %2</translation>
    </message>
    <message>
        <source>stopped %1</source>
        <translation>%1 に停止</translation>
    </message>
    <message>
        <source>not confirmed</source>
        <translation>未確認</translation>
    </message>
    <message>
        <source>Not confirmed: %1</source>
        <translation>未確認: %1</translation>
    </message>
    <message>
        <source>not on the broker</source>
        <translation>ブローカーに接続していません</translation>
    </message>
    <message>
        <source>not on the broker: %1</source>
        <translation>ブローカーに接続していません: %1</translation>
    </message>
</context>
<context>
    <name>Window1</name>
    <message>
        <source>triangle</source>
        <translation>三角</translation>
    </message>
    <message>
        <source>circle</source>
        <translation>丸</translation>
    </message>
    <message>
        <source>cross</source>
        <translation>バツ</translation>
    </message>
    <message>
        <source>square</source>
        <translation>四角</translation>
    </message>
    <message>
        <source>up</source>
        <translation>上</translation>
    </message>
    <message>
        <source>down</source>
        <translation>下</translation>
    </message>
    <message>
        <source>right</source>
        <translation>右</translation>
    </message>
    <message>
        <source>left</source>
        <translation>左</translation>
    </message>
    <message>
        <source>R1</source>
        <translation>R1</translation>
    </message>
    <message>
        <source>R2</source>
        <translation>R2</translation>
    </message>
    <message>
        <source>L1</source>
        <translation>L1</translation>
    </message>
    <message>
        <source>L2</source>
        <translation>L2</translation>
    </message>
    <message>
        <source>start (small centre key, right)</source>
        <translation>スタート (中央の小さいキー、右)</translation>
    </message>
    <message>
        <source>select (small centre key, left)</source>
        <translation>セレクト (中央の小さいキー、左)</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>ポート</translation>
    </message>
    <message>
        <source>bits per second</source>
        <translation>ビット毎秒</translation>
    </message>
    <message>
        <source>End robot %1?</source>
        <translation>ロボット %1 を終了しますか?</translation>
    </message>
    <message>
        <source>Closing this window ends robot &quot;%1&quot;: it gets its release and its port is closed. Open its window again from Tools › Robots.</source>
        <translation>このウィンドウを閉じるとロボット「%1」を終了します: ボタンを離す指令を送り、ポートを閉じます。ウィンドウは「ツール › ロボット…」からまた開けます。</translation>
    </message>
    <message>
        <source>the bridge did not come back within 10 minutes</source>
        <translation>ブリッジが 10 分以内に戻りませんでした</translation>
    </message>
    <message>
        <source>robot &quot;%1&quot; is using it</source>
        <translation>ロボット「%1」が使用中です</translation>
    </message>
    <message>
        <source>Add a robot reached through a WiFi-serial bridge (raw TCP or RFC 2217)</source>
        <translation>WiFi シリアルブリッジ (生の TCP または RFC 2217) 経由のロボットを追加</translation>
    </message>
    <message>
        <source>the settings folder</source>
        <translation>設定フォルダー</translation>
    </message>
    <message>
        <source>Connecting…</source>
        <translation>接続中…</translation>
    </message>
</context>
<context>
    <name>main</name>
    <message>
        <source>The guardian (quorvel-guard) did not start, so if Quorvel were killed a held button would stay held. Install Quorvel again to bring it back.</source>
        <translation>見張り役 (quorvel-guard) が起動しませんでした。このため Quorvel が強制終了されると、押したままのボタンが押されたままになります。Quorvel をインストールし直して元に戻してください。</translation>
    </message>
</context>
</TS>
