#include "versions/registry.h"

#include "ghcn1/ghcn1.h"
#include "ghcn2/ghcn2.h"
#include "ghcn3/ghcn3.h"
#include "ghcn4/ghcn4.h"

namespace varnel {
namespace {

constexpr std::string_view kGhcn3Strings[] = {"tavg", "tmax", "tmin"};
constexpr std::string_view kGhcn4Strings[] = {"tavg"};

}  // namespace

std::span<const RegisteredVersion> Registry() {
  static const RegisteredVersion rows[] = {
      // The inventories of GHCN1 and GHCN2, for viewing, where the directory holds them.
      {.command = "ghcn1",
       .version = ghcn1::Ghcn1(),
       .settings = {.fileName = "GHCN1.ini"},
       .inventoryCopies = {{{}, "precip.statinv", "precip_statinv.txt", false},
                           {{}, "press.sea.statinv", "press_sea_statinv.txt", false},
                           {{}, "press.sta.statinv", "press_sta_statinv.txt", false},
                           {{}, "temp.statinv", "temp_statinv.txt", false}}},
      {.command = "ghcn2",
       .version = ghcn2::Ghcn2(),
       .settings = {.fileName = "GHCN2.ini"},
       .inventoryCopies = {{{}, "v2.prcp.inv", "v2_prcp_inv.txt", false},
                           {{}, "v2.prcp.adj.inv", "v2_prcp_adj_inv.txt", false},
                           {{}, "v2.slp.inv", "v2_slp_inv.txt", false},
                           {{}, "v2.temperature.inv", "v2_temperature_inv.txt", false}}},
      {.command = "ghcn3",
       .version = ghcn3::Ghcn3(),
       .settings = {.fileName = "GHCN3.ini", .datasetStrings = kGhcn3Strings},
       .inventoryCopies = {{0, ".qcu.inv", "ghcnm_v3_tavg_inv.txt"},
                           {1, ".qcu.inv", "ghcnm_v3_tmax_inv.txt"},
                           {2, ".qcu.inv", "ghcnm_v3_tmin_inv.txt"}}},
      // Installations from before GHCN4 have no GHCN4.ini: its settings start empty, and its
      // inventory copy is made only where the inventory is found.
      {.command = "ghcn4",
       .version = ghcn4::Ghcn4(),
       .settings = {.fileName = "GHCN4.ini", .datasetStrings = kGhcn4Strings, .optional = true},
       .inventoryCopies = {{0, ".qcu.inv", "ghcnm_v4_tavg_inv.txt", false}}},
  };
  return rows;
}

const RegisteredVersion* FindVersion(std::string_view command) {
  for (const RegisteredVersion& row : Registry())
    if (row.command == command) return &row;
  return nullptr;
}

}  // namespace varnel
