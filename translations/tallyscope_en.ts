<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CompareWindow</name>
    <message>
        <source>两个KT文件的内容相同</source>
        <translation>The two catalogs are the same</translation>
    </message>
    <message>
        <source>新增 %1 项，删除 %2 项，变化 %3 项；大小 %4 → %5</source>
        <translation>%1 added, %2 removed, %3 changed; size %4 → %5</translation>
    </message>
</context>
<context>
    <name>CreateCommand</name>
    <message>
        <source>完成创建%1和%2文件.<byte value="xd"/>
是否现在就立刻打开?</source>
        <translation>Created %1 and %2.<byte value="xd"/>
Open the catalog now?</translation>
    </message>
    <message>
        <source>扫描已被取消: %1和%2只包含取消之前已扫描的文件夹和文件.<byte value="xd"/>
是否现在就立刻打开?</source>
        <translation>The scan was cancelled: %1 and %2 hold only the folders and files scanned before that.<byte value="xd"/>
Open the catalog now?</translation>
    </message>
    <message>
        <source>扫描已被取消: 目录中只有取消之前已扫描的文件夹和文件.</source>
        <translation>The scan was cancelled: the catalog holds only the folders and files scanned before that.</translation>
    </message>
    <message>
        <source>已扫描 %1 个文件夹, %2 个文件, 共 %3</source>
        <translation>Folders scanned: %1, files: %2, total size: %3</translation>
    </message>
    <message>
        <source>正在计算校验值</source>
        <translation>Computing checksums</translation>
    </message>
    <message>
        <source>; 校验值 %1 / %2 个文件 (%3)</source>
        <translation>; checksums %1 / %2 files (%3)</translation>
    </message>
    <message>
        <source>  (每秒 %1 个文件夹, %2 个文件)</source>
        <translation>  (%1 folders, %2 files per second)</translation>
    </message>
</context>
<context>
    <name>CreateCommandDialogs</name>
    <message>
        <source>保存一个KT文件</source>
        <translation>Save Catalog As</translation>
    </message>
    <message>
        <source>进入压缩包和光盘映像 (zip, tar, 7z, rar, iso ...)</source>
        <translation>Look inside archives and disc images (zip, tar, 7z, rar, iso ...)</translation>
    </message>
    <message>
        <source>计算文件的SHA-256校验值（读取每个文件，较慢）</source>
        <translation>Record each file&apos;s SHA-256 checksum (reads every file; slower)</translation>
    </message>
    <message>
        <source>是(&amp;Y)</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>否(&amp;N)</source>
        <translation>&amp;No</translation>
    </message>
</context>
<context>
    <name>FoundCount</name>
    <message>
        <source>共找到%1个相关文件夹或文件</source>
        <translation>Folders and files found: %1</translation>
    </message>
</context>
<context>
    <name>InterchangeCommands</name>
    <message>
        <source>导出</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>导入 ncdu 扫描结果</source>
        <translation>Import ncdu Scan</translation>
    </message>
</context>
<context>
    <name>LanguageNotice</name>
    <message>
        <source>界面语言将在下次启动 Tallyscope 时更改。</source>
        <translation>The new language takes effect the next time Tallyscope starts.</translation>
    </message>
</context>
<context>
    <name>ResultSaveDialog</name>
    <message>
        <source>保存查找的结果在...</source>
        <translation>Save Search Results As</translation>
    </message>
</context>
<context>
    <name>StateMarks</name>
    <message>
        <source>新增</source>
        <translation>Added</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Removed</translation>
    </message>
    <message>
        <source>变化</source>
        <translation>Changed</translation>
    </message>
    <message>
        <source>相同</source>
        <translation>Same</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::AboutBox</name>
    <message>
        <source>关于</source>
        <translation>About Tallyscope</translation>
    </message>
    <message>
        <source>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;版本 %2&lt;br&gt;&lt;br&gt;</source>
        <translation>&lt;b&gt;%1&lt;/b&gt;&lt;br&gt;Version %2&lt;br&gt;&lt;br&gt;</translation>
    </message>
    <message>
        <source>磁盘与文件夹的离线目录。&lt;br&gt;为光盘、硬盘分区或任意文件夹建立目录（KT 和 KL 文件），&lt;br&gt;不插入介质也能浏览其中的文件夹，并按名称查找文件。&lt;br&gt;&lt;br&gt;Tallyscope team</source>
        <translation>An offline catalogue of disks and folders.&lt;br&gt;Makes catalogs (KT and KL files) of discs, disk partitions or any folder,&lt;br&gt;so that their folders can be browsed and their files found by name&lt;br&gt;without the medium.&lt;br&gt;&lt;br&gt;Tallyscope team</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::CatalogPropertiesWindow</name>
    <message>
        <source>备注:</source>
        <translation>Note:</translation>
    </message>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>应用</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>属性 - %1</source>
        <translation>Properties - %1</translation>
    </message>
    <message>
        <source>未知</source>
        <translation>unknown</translation>
    </message>
    <message>
        <source>%1 字节 (%2)</source>
        <translation>%1 bytes (%2)</translation>
    </message>
    <message>
        <source>目录文件:</source>
        <translation>Catalog file:</translation>
    </message>
    <message>
        <source>这个目录没有记录(较早的或在 Windows 上生成的目录): 只有文件夹和文件的数目与总大小的文字, 也不能保存备注.</source>
        <translation>This catalog has no record (an older one, or one written on Windows): it has only the counts of folders and files and the size text of the total, and cannot keep a note.</translation>
    </message>
    <message>
        <source>目录的记录已被忽略: %1</source>
        <translation>The catalog&apos;s record was ignored: %1</translation>
    </message>
    <message>
        <source>卷标:</source>
        <translation>Volume label:</translation>
    </message>
    <message>
        <source>UUID:</source>
        <translation>UUID:</translation>
    </message>
    <message>
        <source>文件系统:</source>
        <translation>File system:</translation>
    </message>
    <message>
        <source>设备:</source>
        <translation>Device:</translation>
    </message>
    <message>
        <source>容量:</source>
        <translation>Capacity:</translation>
    </message>
    <message>
        <source>可用空间:</source>
        <translation>Free space:</translation>
    </message>
    <message>
        <source>编目的文件夹:</source>
        <translation>Catalogued folder:</translation>
    </message>
    <message>
        <source>编目时间:</source>
        <translation>Catalogued:</translation>
    </message>
    <message>
        <source>扫描用时:</source>
        <translation>Scan took:</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>程序版本:</source>
        <translation>Program version:</translation>
    </message>
    <message>
        <source>扫描:</source>
        <translation>Scan:</translation>
    </message>
    <message>
        <source>完整</source>
        <translation>complete</translation>
    </message>
    <message>
        <source>已取消 (目录不完整, 只有取消之前已扫描的文件夹和文件)</source>
        <translation>cancelled (the catalog is partial: only the folders and files scanned before that)</translation>
    </message>
    <message>
        <source>扫描问题:</source>
        <translation>Scan problems:</translation>
    </message>
    <message>
        <source>文件夹:</source>
        <translation>Folders:</translation>
    </message>
    <message>
        <source>文件:</source>
        <translation>Files:</translation>
    </message>
    <message>
        <source>总大小:</source>
        <translation>Total size:</translation>
    </message>
    <message>
        <source>文件夹和文件:</source>
        <translation>Folders and files:</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::CollectionFolderList</name>
    <message>
        <source>添加文件夹...</source>
        <translation>Add Folder…</translation>
    </message>
    <message>
        <source>移除文件夹</source>
        <translation>Remove Folder</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::CollectionResultModel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>Catalog</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::CollectionWindow</name>
    <message>
        <source>在所有目录中查找</source>
        <translation>Find in All Catalogs</translation>
    </message>
    <message>
        <source>选择目录所在的文件夹</source>
        <translation>Choose a Folder of Catalogs</translation>
    </message>
    <message>
        <source>请输入要查找的内容:</source>
        <translation>Find what:</translation>
    </message>
    <message>
        <source>开始查找</source>
        <translation>Find Now</translation>
    </message>
    <message>
        <source>搜索文件夹名</source>
        <translation>Search folder names</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>使用通配符(*?)</source>
        <translation>Use wildcards (*?)</translation>
    </message>
    <message>
        <source>如果使用的是中间子串,要前后开头结尾加*,如*?ab?c*d*</source>
        <translation>To find text inside a name, put * before and after it, e.g. *?ab?c*d*</translation>
    </message>
    <message>
        <source>目录所在的文件夹:</source>
        <translation>Folders of catalogs:</translation>
    </message>
    <message>
        <source>请先添加目录所在的文件夹</source>
        <translation>Add a folder of catalogs first</translation>
    </message>
    <message>
        <source>正在查找...</source>
        <translation>Searching…</translation>
    </message>
    <message numerus="yes">
        <source>跳过%n个目录</source>
        <translation>
            <numerusform>%n catalog skipped</numerusform>
            <numerusform>%n catalogs skipped</numerusform>
        </translation>
    </message>
    <message>
        <source> (显示前%1个)</source>
        <translation> (first %1 shown)</translation>
    </message>
    <message>
        <source> 正在查找...</source>
        <translation> Searching…</translation>
    </message>
    <message>
        <source>如 10M</source>
        <translation>e.g. 10M</translation>
    </message>
    <message>
        <source>如 1.5G</source>
        <translation>e.g. 1.5G</translation>
    </message>
    <message>
        <source>如 2024-05-01</source>
        <translation>e.g. 2024-05-01</translation>
    </message>
    <message>
        <source>如 2023-12-31</source>
        <translation>e.g. 2023-12-31</translation>
    </message>
    <message>
        <source>字节数, 或带 k、M、G、T (1024 进制)</source>
        <translation>Bytes, or with k, M, G, T (factors of 1024)</translation>
    </message>
    <message>
        <source>YYYY-MM-DD[ HH:MM[:SS]] (本地时间), 或 @秒数</source>
        <translation>YYYY-MM-DD[ HH:MM[:SS]] (local time), or @SECONDS</translation>
    </message>
    <message>
        <source>打开(&amp;O)</source>
        <translation>&amp;Open</translation>
    </message>
    <message>
        <source>转到文件夹(&amp;G)</source>
        <translation>&amp;Go to Folder</translation>
    </message>
    <message>
        <source>复制完整路径</source>
        <translation>Copy &amp;Full Path</translation>
    </message>
    <message>
        <source>大于:</source>
        <translation>Larger than:</translation>
    </message>
    <message>
        <source>小于:</source>
        <translation>Smaller than:</translation>
    </message>
    <message>
        <source>晚于:</source>
        <translation>Newer than:</translation>
    </message>
    <message>
        <source>早于:</source>
        <translation>Older than:</translation>
    </message>
    <message>
        <source>设了大小或日期条件时不查找目录库</source>
        <translation>The library is not searched while a size or date filter is set</translation>
    </message>
    <message>
        <source>%1个目录没有记录: 大小按大小文字比较, 没有日期</source>
        <translation>%1 catalogs have no record: sizes from their size texts, no dates</translation>
    </message>
    <message>
        <source>%1个目录没有记录: 大小按大小文字比较</source>
        <translation>%1 catalogs have no record: sizes from their size texts</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是大小 (如 1500、10k、2M、1.5G)</source>
        <translation>&quot;%1&quot; is no size (e.g. 1500, 10k, 2M, 1.5G)</translation>
    </message>
    <message>
        <source>&quot;%1&quot; 不是日期 (如 2024-05-01 或 2024-05-01 13:45)</source>
        <translation>&quot;%1&quot; is no date (e.g. 2024-05-01 or 2024-05-01 13:45)</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::CompareWindow</name>
    <message>
        <source>比较KT文件</source>
        <translation>Compare Catalogs</translation>
    </message>
    <message>
        <source>旧KT文件(&amp;L)：</source>
        <translation>O&amp;lder catalog:</translation>
    </message>
    <message>
        <source>新KT文件(&amp;N)：</source>
        <translation>&amp;Newer catalog:</translation>
    </message>
    <message>
        <source>比较(&amp;C)</source>
        <translation>&amp;Compare</translation>
    </message>
    <message>
        <source>只显示变化(&amp;O)</source>
        <translation>&amp;Only changes</translation>
    </message>
    <message>
        <source>保存为文本(&amp;S)...</source>
        <translation>&amp;Save as Text…</translation>
    </message>
    <message>
        <source>保存比较的结果在...</source>
        <translation>Save Comparison As</translation>
    </message>
    <message>
        <source>文本文件 (*/ *.txt)</source>
        <translation>Text files (*/ *.txt)</translation>
    </message>
    <message>
        <source>选择旧的KT文件</source>
        <translation>Choose the Older Catalog</translation>
    </message>
    <message>
        <source>选择新的KT文件</source>
        <translation>Choose the Newer Catalog</translation>
    </message>
    <message>
        <source>正在比较……</source>
        <translation>Comparing…</translation>
    </message>
    <message>
        <source>已保存到 %1</source>
        <translation>Saved to %1</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::ComparedEntryModel</name>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>旧大小</source>
        <translation>Old size</translation>
    </message>
    <message>
        <source>新大小</source>
        <translation>New size</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::CopyGroupModel</name>
    <message>
        <source>内容相同</source>
        <translation>Same content</translation>
    </message>
    <message>
        <source>大小和时间相同</source>
        <translation>Same size and time</translation>
    </message>
    <message>
        <source>大小和名称相同</source>
        <translation>Same size and name</translation>
    </message>
    <message>
        <source>名称和大小文字相同</source>
        <translation>Same name and size text</translation>
    </message>
    <message>
        <source>SHA-256 相同:内容一定相同</source>
        <translation>Equal SHA-256: the content is certainly the same</translation>
    </message>
    <message>
        <source>字节数和修改时间相同,名称相同(不分大小写)</source>
        <translation>Same bytes and modification time, same name (ignoring case)</translation>
    </message>
    <message>
        <source>字节数和名称相同(没有可比的修改时间)</source>
        <translation>Same bytes and name (no comparable modification time)</translation>
    </message>
    <message>
        <source>只知道目录中的大小文字(如 12KB)和名称:可能不是同一个文件</source>
        <translation>Only the catalog&apos;s size text (such as 12KB) and the name are known: it may not be the same file</translation>
    </message>
    <message numerus="yes">
        <source>%n 个副本</source>
        <translation>
            <numerusform>%n copy</numerusform>
            <numerusform>%n copies</numerusform>
        </translation>
    </message>
    <message>
        <source>整个文件夹的内容相同</source>
        <translation>The whole folder&apos;s content is the same</translation>
    </message>
    <message>
        <source>名称 / 路径</source>
        <translation>Name / Path</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>副本占用</source>
        <translation>Held by Copies</translation>
    </message>
    <message>
        <source>依据</source>
        <translation>Evidence</translation>
    </message>
    <message>
        <source>目录</source>
        <translation>Catalog</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::CreateCommand</name>
    <message>
        <source>请选择一个目录(文件夹)来虚拟,以便生成KT和KL文件</source>
        <translation>Choose the folder to catalog (a KT and a KL file will be made)</translation>
    </message>
    <message>
        <source>你选择的目录路径无效</source>
        <translation>The folder you chose is not valid.</translation>
    </message>
    <message>
        <source>不能保存为%1：它的KL文件%2属于另一个KT文件%3。</source>
        <translation>Cannot save as %1: its list file %2 belongs to another catalog, %3.</translation>
    </message>
    <message>
        <source>确认替换</source>
        <translation>Confirm Replace</translation>
    </message>
    <message numerus="yes">
        <source>%1已存在。<byte value="xd"/>
要替换吗?</source>
        <translation>
            <numerusform>%1 already exists.<byte value="xd"/>
Do you want to replace it?</numerusform>
            <numerusform>%1 already exist.<byte value="xd"/>
Do you want to replace them?</numerusform>
        </translation>
    </message>
    <message>
        <source>和</source>
        <translation> and </translation>
    </message>
    <message>
        <source>创建已取消</source>
        <translation>Scan Cancelled</translation>
    </message>
    <message>
        <source>完成创建KT和KL文件</source>
        <translation>Catalog Created</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::DuplicatesWindow</name>
    <message>
        <source>重复文件和备份覆盖</source>
        <translation>Copies and Backup Coverage</translation>
    </message>
    <message>
        <source>选择目录所在的文件夹</source>
        <translation>Choose a Folder of Catalogs</translation>
    </message>
    <message>
        <source>选择要检查的目录</source>
        <translation>Choose the Catalog to Check</translation>
    </message>
    <message>
        <source>KT文件 (*.KT *.kt)</source>
        <translation>Catalogs (*.KT *.kt)</translation>
    </message>
    <message>
        <source>保存为文本</source>
        <translation>Save as Text</translation>
    </message>
    <message>
        <source>文本文件 (*.txt)</source>
        <translation>Text files (*.txt)</translation>
    </message>
    <message>
        <source>目录所在的文件夹:</source>
        <translation>Folders of catalogs:</translation>
    </message>
    <message>
        <source>至少要求:</source>
        <translation>At least:</translation>
    </message>
    <message>
        <source>保存为文本...</source>
        <translation>Save as Text…</translation>
    </message>
    <message>
        <source>查找重复文件(&amp;F)</source>
        <translation>&amp;Find Copies</translation>
    </message>
    <message>
        <source>要检查的目录:</source>
        <translation>Catalog to check:</translation>
    </message>
    <message>
        <source>哪些文件在其他目录中没有副本</source>
        <translation>Which files have no copy in the other catalogs</translation>
    </message>
    <message>
        <source>浏览...</source>
        <translation>Browse…</translation>
    </message>
    <message>
        <source>检查(&amp;C)</source>
        <translation>&amp;Check</translation>
    </message>
    <message>
        <source>没有副本的文件和文件夹</source>
        <translation>Files and folders without a copy</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>重复文件</source>
        <translation>Copies</translation>
    </message>
    <message>
        <source>备份覆盖</source>
        <translation>Backup Coverage</translation>
    </message>
    <message>
        <source>停止</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>请先添加目录所在的文件夹</source>
        <translation>Add a folder of catalogs first</translation>
    </message>
    <message>
        <source>正在查找重复文件...</source>
        <translation>Looking for copies…</translation>
    </message>
    <message>
        <source>请先选择要检查的目录</source>
        <translation>Choose a catalog to check first</translation>
    </message>
    <message>
        <source>正在检查备份覆盖...</source>
        <translation>Checking backup coverage…</translation>
    </message>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
    <message numerus="yes">
        <source>%n 条消息</source>
        <translation>
            <numerusform>%n message</numerusform>
            <numerusform>%n messages</numerusform>
        </translation>
    </message>
    <message>
        <source>%1 组, %2 个文件, 第一份以外的副本占用 %3</source>
        <translation>%1 groups, %2 files, %3 held by copies beyond the first</translation>
    </message>
    <message>
        <source>至少 </source>
        <translation>at least </translation>
    </message>
    <message>
        <source> (没有目录具备所要求的依据)</source>
        <translation> (no catalog holds the evidence asked for)</translation>
    </message>
    <message>
        <source>整个文件夹都没有副本</source>
        <translation>Nothing in this folder has a copy</translation>
    </message>
    <message>
        <source>有副本: %1 个文件, %2; 没有副本: %3 个文件, %4</source>
        <translation>With a copy: %1 files, %2; without: %3 files, %4</translation>
    </message>
    <message>
        <source>不能保存 &quot;%1&quot;: %2</source>
        <translation>Cannot save &quot;%1&quot;: %2</translation>
    </message>
    <message>
        <source>已保存到 &quot;%1&quot;</source>
        <translation>Saved to &quot;%1&quot;</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::EntryListModel</name>
    <message>
        <source>%1 字节</source>
        <translation>%1 bytes</translation>
    </message>
    <message>
        <source>
修改时间 %1</source>
        <translation>
Modified %1</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>大小</source>
        <translation>Size</translation>
    </message>
    <message>
        <source>修改时间</source>
        <translation>Modified</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::FindWindow</name>
    <message>
        <source>转到文件夹(&amp;G)</source>
        <translation>&amp;Go to Folder</translation>
    </message>
    <message>
        <source>正在查找...</source>
        <translation>Searching…</translation>
    </message>
    <message>
        <source>查找文件</source>
        <translation>Find Files</translation>
    </message>
    <message>
        <source>请输入要查找的内容:</source>
        <translation>Find what:</translation>
    </message>
    <message>
        <source>开始查找</source>
        <translation>Find Now</translation>
    </message>
    <message>
        <source>全文件查找</source>
        <translation>Whole file</translation>
    </message>
    <message>
        <source>如果选中则全文件查找,否则在当前结果列表中查找的</source>
        <translation>When checked, the whole list file is searched; otherwise the results shown</translation>
    </message>
    <message>
        <source>搜索文件夹名</source>
        <translation>Search folder names</translation>
    </message>
    <message>
        <source>区分大小写</source>
        <translation>Match case</translation>
    </message>
    <message>
        <source>使用通配符(*?)     </source>
        <translation>Use wildcards (*?)     </translation>
    </message>
    <message>
        <source>如果使用的是中间子串,要前后开头结尾加*,如*?ab?c*d*</source>
        <translation>To find text inside a name, put * before and after it, e.g. *?ab?c*d*</translation>
    </message>
    <message>
        <source>保存...</source>
        <translation>Save…</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>复制完整路径</source>
        <translation>Copy &amp;Full Path</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::FolderComparisonModel</name>
    <message>
        <source>文件夹</source>
        <translation>Folder</translation>
    </message>
    <message>
        <source>变化</source>
        <translation>Changes</translation>
    </message>
    <message>
        <source>大小 (旧 → 新)</source>
        <translation>Size (old → new)</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::InterchangeCommands</name>
    <message>
        <source>导出 ......</source>
        <translation>&amp;Export…</translation>
    </message>
    <message>
        <source>导入 ncdu 扫描结果 ......</source>
        <translation>&amp;Import ncdu Scan…</translation>
    </message>
    <message>
        <source>请先打开要导出的KT文件。</source>
        <translation>Open the catalog to export first.</translation>
    </message>
    <message>
        <source>不能导出到%1：它是这个目录自己的文件。</source>
        <translation>Cannot export to %1: it is one of this catalog&apos;s own files.</translation>
    </message>
    <message>
        <source>正在导出 %1</source>
        <translation>Exporting %1</translation>
    </message>
    <message>
        <source>导出已取消，%1未写入。</source>
        <translation>Export cancelled; %1 was not written.</translation>
    </message>
    <message>
        <source>已导出到%1。</source>
        <translation>Exported to %1.</translation>
    </message>
    <message>
        <source>正在导入 %1</source>
        <translation>Importing %1</translation>
    </message>
    <message>
        <source>导入已取消，没有写入任何文件。</source>
        <translation>Import cancelled; no file was written.</translation>
    </message>
    <message numerus="yes">
        <source>%n个被排除的项目未导入（ncdu 没有记下它们的类型和大小）。</source>
        <translation>
            <numerusform>%n excluded entry was not imported (ncdu did not record its kind and size).</numerusform>
            <numerusform>%n excluded entries were not imported (ncdu did not record their kind and size).</numerusform>
        </translation>
    </message>
    <message>
        <source>导入完成</source>
        <translation>Import Complete</translation>
    </message>
    <message>
        <source>完成导入%1和%2文件.<byte value="xd"/>
是否现在就立刻打开?</source>
        <translation>Imported %1 and %2.<byte value="xd"/>
Open it now?</translation>
    </message>
    <message>
        <source>已写入 %1</source>
        <translation>%1 written</translation>
    </message>
    <message>
        <source>已读取 %1 / %2 (%3%)</source>
        <translation>Read %1 of %2 (%3%)</translation>
    </message>
    <message>
        <source>已读取 %1</source>
        <translation>%1 read</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::LibraryWindows</name>
    <message>
        <source>目录库</source>
        <translation>Library</translation>
    </message>
    <message>
        <source>目录库的PostgreSQL连接串或服务名(例如 service=catalogs 或 host=db.example dbname=catalogs)。
密码请写在 ~/.pgpass 或服务文件中, 不要写在这里:</source>
        <translation>The library&apos;s PostgreSQL connection string or service name (for example service=catalogs or host=db.example dbname=catalogs).
Put the password in ~/.pgpass or the service file, not here:</translation>
    </message>
    <message>
        <source>发布到目录库 ......</source>
        <translation>Publish to &amp;Library…</translation>
    </message>
    <message>
        <source>无法查找目录库:
%1

请用“目录库...”按钮检查连接串或服务名; 密码请写在 ~/.pgpass 或服务文件中; 查找目录库需要 tallyscope_reader 角色, 请向目录库的管理员申请。</source>
        <translation>Cannot search the library:
%1

Check the connection string or service name with the “Library...” button; put the password in ~/.pgpass or the service file; searching the library needs the tallyscope_reader role, which the library&apos;s administrator can grant.</translation>
    </message>
    <message>
        <source>同时查找目录库:</source>
        <translation>Also search the library:</translation>
    </message>
    <message>
        <source>目录库...</source>
        <translation>Library...</translation>
    </message>
    <message>
        <source>连接串中不能写密码。请把密码写在 ~/.pgpass (或 PGPASSFILE 指定的文件)或服务文件中, 连接串中去掉 password。</source>
        <translation>A connection string may not contain a password. Put the password in ~/.pgpass (or the file PGPASSFILE names) or in the service file, and remove password from the connection string.</translation>
    </message>
    <message>
        <source>(未设置)</source>
        <translation>(not set)</translation>
    </message>
    <message>
        <source>请先打开要发布的KT文件。</source>
        <translation>Open the catalog to publish first.</translation>
    </message>
    <message>
        <source>发布到目录库</source>
        <translation>Publish to Library</translation>
    </message>
    <message>
        <source>正在发布 %1 ...</source>
        <translation>Publishing %1 ...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>正在发布 %1 ...
已发送%2个名称</source>
        <translation>Publishing %1 ...
%2 names sent</translation>
    </message>
    <message>
        <source>%1 已发布到目录库, 目录名 %2: %3个文件夹, %4个文件。</source>
        <translation>%1 has been published to the library as %2: %3 folders, %4 files.</translation>
    </message>
    <message>
        <source>已取消发布, 目录库没有改变。</source>
        <translation>Publishing cancelled; the library is unchanged.</translation>
    </message>
    <message>
        <source>无法发布到目录库:
%1

请检查连接串或服务名; 密码请写在 ~/.pgpass 或服务文件中; 发布需要 tallyscope_publisher 角色, 请向目录库的管理员申请。</source>
        <translation>Cannot publish to the library:
%1

Check the connection string or service name; put the password in ~/.pgpass or the service file; publishing needs the tallyscope_publisher role, which the library&apos;s administrator can grant.</translation>
    </message>
</context>
<context>
    <name>tallyscope::ui::MainWindow</name>
    <message>
        <source>（无）</source>
        <translation>(None)</translation>
    </message>
    <message numerus="yes">
        <source>%n个文件夹</source>
        <translation>
            <numerusform>%n folder</numerusform>
            <numerusform>%n folders</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n个文件</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message>
        <source>?个文件</source>
        <translation>? files</translation>
    </message>
    <message>
        <source>无法列出文件：</source>
        <translation>Cannot list the files: </translation>
    </message>
    <message>
        <source>目录中没有这个文件夹: </source>
        <translation>The catalog has no such folder: </translation>
    </message>
    <message>
        <source>文件夹中没有这一项: </source>
        <translation>The folder has no such entry: </translation>
    </message>
    <message>
        <source>  文件 (&amp;F)</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>打开KT文件 ......        </source>
        <translation>&amp;Open Catalog…</translation>
    </message>
    <message>
        <source>新建KT文件 ......        </source>
        <translation>&amp;New Catalog…</translation>
    </message>
    <message>
        <source>比较KT文件 ......        </source>
        <translation>Co&amp;mpare Catalogs…</translation>
    </message>
    <message>
        <source>在所有目录中查找 ......        </source>
        <translation>Find in &amp;All Catalogs…</translation>
    </message>
    <message>
        <source>最近打开的KT文件</source>
        <translation>&amp;Recent Catalogs</translation>
    </message>
    <message>
        <source>关闭  </source>
        <translation>&amp;Quit</translation>
    </message>
    <message>
        <source> 编辑 (&amp;E)</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>查找  ......</source>
        <translation>&amp;Find…</translation>
    </message>
    <message>
        <source>文件夹</source>
        <translation>Folders</translation>
    </message>
    <message>
        <source> 视图 (&amp;V)</source>
        <translation>&amp;View</translation>
    </message>
    <message>
        <source>图标</source>
        <translation>Large Icons</translation>
    </message>
    <message>
        <source>列表</source>
        <translation>List</translation>
    </message>
    <message>
        <source>平铺</source>
        <translation>Small Icons</translation>
    </message>
    <message>
        <source>详细信息</source>
        <translation>Details</translation>
    </message>
    <message>
        <source> 帮助  (&amp;H)</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>关于.. .... </source>
        <translation>&amp;About Tallyscope</translation>
    </message>
    <message>
        <source>打开(&amp;O)</source>
        <translation>&amp;Open in New Window</translation>
    </message>
    <message>
        <source>图标(&amp;I)</source>
        <translation>Large &amp;Icons</translation>
    </message>
    <message>
        <source>列表(&amp;L)</source>
        <translation>&amp;List</translation>
    </message>
    <message>
        <source>平铺(&amp;S)</source>
        <translation>&amp;Small Icons</translation>
    </message>
    <message>
        <source>详细信息(&amp;R)</source>
        <translation>&amp;Details</translation>
    </message>
    <message>
        <source>刷新</source>
        <translation>&amp;Refresh</translation>
    </message>
    <message>
        <source>复制完整路径</source>
        <translation>Copy &amp;Full Path</translation>
    </message>
    <message>
        <source>打开</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>打开一个KT文件</source>
        <translation>Open a Catalog</translation>
    </message>
    <message>
        <source>新建</source>
        <translation>New</translation>
    </message>
    <message>
        <source>创建一个KT和一个KL文件</source>
        <translation>Create a catalog: a KT and a KL file</translation>
    </message>
    <message>
        <source>查找</source>
        <translation>Find</translation>
    </message>
    <message>
        <source>视图</source>
        <translation>View</translation>
    </message>
    <message>
        <source>向上</source>
        <translation>Up</translation>
    </message>
    <message>
        <source>  地 址：</source>
        <translation>Address:</translation>
    </message>
    <message>
        <source>关闭文件夹窗格</source>
        <translation>Close the folder pane</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>停止扫描 (Esc)</source>
        <translation>Stop scanning (Esc)</translation>
    </message>
    <message>
        <source>语言/Language</source>
        <translation>&amp;Language</translation>
    </message>
    <message>
        <source>跟随系统</source>
        <translation>System Default</translation>
    </message>
    <message>
        <source>中文</source>
        <translation>Chinese</translation>
    </message>
    <message>
        <source>属性 ......</source>
        <translation>P&amp;roperties…</translation>
    </message>
    <message>
        <source>不完整</source>
        <translation>Partial</translation>
    </message>
    <message>
        <source>这个目录的扫描被取消了: 它只有取消之前已扫描的文件夹和文件.</source>
        <translation>The scan of this catalog was cancelled: it holds only the folders and files scanned before that.</translation>
    </message>
    <message>
        <source>重复文件和备份覆盖 ......        </source>
        <translation>Cop&amp;ies and Backup Coverage…</translation>
    </message>
</context>
</TS>
