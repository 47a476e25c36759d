// Large synthetic asset databases for the benchmarks: the eight tables with `rows` assets,
// tags TYPE and ASSETNO built after the records. The same rows always give the same data.
#include <chrono>
#include <cstdio>

#include "platform/rtl/CodePage.h"
#include "tools/dbftool/AssetTables.h"

namespace dbftool {

namespace {

// A linear congruential generator with a fixed start. Gen draws from a single object for all
// tables, so an added, dropped or moved draw changes everything generated after it.
class Random {
 public:
  int Next(int n) {
    // Unsigned arithmetic wraps modulo 2^32, which the generator relies on. The low eight bits are
    // dropped because they repeat with short periods. The first call turns 12345 into 3554416254,
    // which shifts down to 13884438, so Next(10) would give 8. n must be above zero.
    seed_ = seed_ * 1103515245u + 12345u;
    return static_cast<int>((seed_ >> 8) % static_cast<unsigned>(n));
  }

 private:
  unsigned seed_ = 12345;
};

std::vector<std::string> Cp936(std::initializer_list<const char*> utf8) {
  std::vector<std::string> out;
  for (const char* s : utf8) out.push_back(rtl::Utf8ToCp936(s));
  return out;
}

// The pattern must consume exactly one long; text beyond 31 characters would be cut off.
std::string Format(const char* pattern, long v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, pattern, v);
  return buf;
}

dbf::Value Day(int y, int m, int d) { return dbf::Date{y, m, d}; }

double Millis(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

}  // namespace

int Gen(long rows, const std::string& dirIn) {
  // An empty name stays empty and means the current directory; adding a slash to it would point at
  // the root.
  std::string dir = dirIn.empty() || dirIn.back() == '/' ? dirIn : dirIn + "/";
  auto t0 = std::chrono::steady_clock::now();
  const auto groups = Cp936({"计算机", "显示器", "打印机", "网络设备", "服务器", "扫描仪", "投影仪",
                             "复印机", "存储设备", "办公家具"});
  const auto variants = Cp936({"", "台式", "便携", "专用", "备用"});
  const auto departs = Cp936({"财务部", "人事部", "技术部", "销售部", "市场部", "行政部",
                              "研发一部", "研发二部", "客服部", "采购部", "法务部", "总经办"});
  const auto locations = Cp936({"一楼", "二楼", "三楼", "四楼", "机房", "仓库", "会议室", "分部"});
  const auto states = Cp936({"在用", "闲置", "维修", "报废", "借出"});
  const auto models =
      Cp936({"联想", "戴尔", "惠普", "华为", "佳能", "爱普生", "明基", "三星", "浪潮", "方正"});
  const auto surnames = Cp936({"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"});
  const auto given = Cp936({"伟", "芳", "娜", "敏", "静", "丽", "强", "磊", "军", "洋"});
  std::vector<std::string> types;
  // Each group contributes five consecutive types, one per variant, the first being the bare group
  // name. The ASSET loop relies on this order to get from a type back to its group.
  for (const auto& g : groups)
    for (const auto& v : variants) types.push_back(v + g);

  Random rnd;
  // No tags are passed here; ASSET gets its two at the end of Gen.
  auto create = [&](const char* file) {
    return dbf::Table::Create(dir + file, dbf::Level::IV, AssetTable(file).fields);
  };
  {
    // The smaller tables have a block of their own, so their handles are gone before the ASSET
    // timing starts.
    auto t = create("assettype.DBF");
    for (const auto& ty : types) t->Append({ty});
    auto d = create("depart.dbf");
    for (const auto& dp : departs) d->Append({dp});
    auto s = create("state.dbf");
    for (const auto& st : states) s->Append({st});
    auto v = create("VENDOR.dbf");
    // Ten vendors, one for each entry of models; the ASSET rows draw their vendor numbers from the
    // same V001 to V010.
    for (long i = 1; i <= 10; ++i)
      v->Append({Format("V%03ld", i), models[i - 1] + rtl::Utf8ToCp936("电子公司"),
                 Format("010-%08ld", rnd.Next(100000000)), Format("010-%08ld", rnd.Next(100000000)),
                 Format("sales%ld@vendor.example.cn", i),
                 surnames[rnd.Next(10)] + given[rnd.Next(10)],
                 rtl::Utf8ToCp936("中国") + locations[rnd.Next(8)]});
    auto e = create("employee.dbf");
    // The ASSET rows refer to employees E00001 to E00500, so this count and the draw there must
    // change together. Days stop at 28 so that every month has them.
    for (long i = 1; i <= 500; ++i)
      e->Append(
          {Format("E%05ld", i), surnames[rnd.Next(10)] + given[rnd.Next(10)], departs[rnd.Next(12)],
           Day(1995 + rnd.Next(28), 1 + rnd.Next(12), 1 + rnd.Next(28)), rtl::Utf8ToCp936("在职"),
           Day(1960 + rnd.Next(40), 1 + rnd.Next(12), 1 + rnd.Next(28)),
           Format("11010119700101%04ld", i % 10000), Format("010-%08ld", rnd.Next(100000000)),
           rtl::Utf8ToCp936("北京市海淀区") + locations[rnd.Next(8)]});
    create("param.dbf")->Append({std::string("A000000001")});
    auto h = create("assethistory.dbf");
    // One history record per ten assets, plus one: 1000 rows give 101, and 0 rows still give 1.
    // With no rows the draw below uses 1, as Next cannot divide by zero.
    for (long i = 1; i <= rows / 10 + 1; ++i)
      h->Append(
          {Format("A%09ld", 1 + rnd.Next(static_cast<int>(rows > 0 ? rows : 1))),
           rtl::Utf8ToCp936("更换") + models[rnd.Next(10)] + rtl::Utf8ToCp936("配件，清洁除尘"),
           Day(2005 + rnd.Next(18), 1 + rnd.Next(12), 1 + rnd.Next(28))});
  }

  auto t1 = std::chrono::steady_clock::now();
  auto asset = create("ASSET.dbf");
  // One row is reused for all records; its eleven slots follow the field order of ASSET.dbf in
  // AssetTables.
  std::vector<dbf::Value> row(11);
  for (long i = 1; i <= rows; ++i) {
    int j = rnd.Next(static_cast<int>(types.size()));
    row[0] = Format("A%09ld", i);
    // j / 5 recovers the group, so name and type agree: j = 7 is group 1 with variant 2, and the
    // name uses groups[1].
    row[1] = models[rnd.Next(10)] + groups[j / 5];
    row[2] = types[j];
    row[3] = departs[rnd.Next(12)];
    row[4] = Format("E%05ld", 1 + rnd.Next(500));
    row[5] = locations[rnd.Next(8)];
    row[6] = Day(2000 + rnd.Next(24), 1 + rnd.Next(12), 1 + rnd.Next(28));
    row[7] = states[rnd.Next(5)];
    row[8] = models[rnd.Next(10)] + Format(" %ld", 100 + rnd.Next(900)) + departs[rnd.Next(12)];
    row[9] = Format("V%03ld", 1 + rnd.Next(10));
    // Drawn as whole cents, then divided: prices run from 1.00 to 20000.99.
    row[10] = (100 + rnd.Next(2000000)) / 100.0;
    asset->Append(row);
  }
  std::printf("{\"step\":\"ASSET records\",\"rows\":%ld,\"ms\":%.0f}\n", rows, Millis(t1));
  // The timer restarts before each tag, so each line reports one step; only the total, taken from
  // t0, includes the smaller tables.
  t1 = std::chrono::steady_clock::now();
  asset->CreateTag({"TYPE", "TYPE", "", false, false});
  std::printf("{\"step\":\"ASSET tag TYPE\",\"ms\":%.0f}\n", Millis(t1));
  t1 = std::chrono::steady_clock::now();
  asset->CreateTag({"ASSETNO", "ASSETNO", "", false, false});
  std::printf("{\"step\":\"ASSET tag ASSETNO\",\"ms\":%.0f}\n", Millis(t1));
  std::printf("{\"step\":\"gen total\",\"rows\":%ld,\"ms\":%.0f}\n", rows, Millis(t0));
  return 0;
}

}  // namespace dbftool
